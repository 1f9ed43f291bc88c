#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/store/store.h"

namespace k5 {

// The keys of a store's rows added, written or removed since they were last taken, so that a
// view brings only those up to date. After the store was emptied or its columns changed, and
// until they are next taken, every row counts as changed.
class ChangedRows final : public StoreWatcher {
 public:
  using Keys = std::unordered_set<std::string, TextKeyHash, std::equal_to<>>;

  // Follows writes to the named fields only (constants); to every field when none are named.
  explicit ChangedRows(Store& store, std::initializer_list<std::string_view> fields = {});
  ~ChangedRows() override;
  ChangedRows(const ChangedRows&) = delete;
  ChangedRows& operator=(const ChangedRows&) = delete;

  // Every row counts as changed.
  bool All() const { return all_; }
  // The rows changed, while not All.
  const Keys& keys() const { return keys_; }
  // Those of them still in the store, in store order.
  std::vector<const StoreRow*> RowsInStoreOrder() const;
  // From now on only later changes count.
  void Taken();

  // While one lives, writes to the cells of rows do not count (rows that enter or leave still
  // do): for a pass whose writes reach their destination another way.
  class Unnoted final {
   public:
    explicit Unnoted(ChangedRows& rows) : rows_(rows) { ++rows_.unnoted_; }
    Unnoted(const Unnoted&) = delete;
    Unnoted& operator=(const Unnoted&) = delete;
    ~Unnoted() { --rows_.unnoted_; }

   private:
    ChangedRows& rows_;
  };

  void RowAdded(const StoreRow& row) override;
  void CellChanged(const StoreRow& row, int cell, const std::string& before) override;
  void RowRemoving(const StoreRow& row) override;
  void RowsReset() override;

 private:
  void Note(const StoreRow& row);

  Store& store_;
  std::vector<std::string_view> fields_;
  // The cells of those fields that the store has.
  std::vector<int> cells_;
  bool all_ = true;
  Keys keys_;
  int unnoted_ = 0;
};

}  // namespace k5
