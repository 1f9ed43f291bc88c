#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store/store.h"

namespace k5 {

// The rows of a store grouped by the text of one field, kept as the field is written: the
// steps of each task by their Parent, the tasks by the name they depend on. A row whose field
// is empty is in no group, so that the rows without a value cost nothing to leave. Followed
// from the first row entered into an empty store; built from every row at first use after the
// columns changed under rows.
class RowsByField final : public StoreWatcher {
 public:
  enum class Matching { kExact, kIgnoringAsciiCase };

  // The field names a constant.
  RowsByField(Store& store, std::string_view field, Matching matching = Matching::kExact);
  ~RowsByField() override;
  RowsByField(const RowsByField&) = delete;
  RowsByField& operator=(const RowsByField&) = delete;

  // The rows whose field reads `value` (letter case aside when so matched), in store order;
  // none for the empty value and while the store lacks the field.
  std::vector<const StoreRow*> Rows(std::string_view value) const;

  void RowAdded(const StoreRow& row) override;
  void CellChanged(const StoreRow& row, int cell, const std::string& before) override;
  void RowRemoving(const StoreRow& row) override;
  void RowsReset() override;

 private:
  // The group of a value: its hash, so that no group holds a copy of its text.
  size_t GroupOf(std::string_view value) const;
  bool Matches(std::string_view cell, std::string_view value) const;
  void Enter(const StoreRow& row, const std::string& value) const;
  void Leave(const StoreRow& row, const std::string& value) const;
  int FieldCell() const;
  void EnsureBuilt() const;

  Store& store_;
  std::string_view field_;
  Matching matching_;
  // Once built, changes are followed; until then they are not.
  mutable bool built_ = false;
  mutable int cell_ = -1;
  mutable std::unordered_map<size_t, std::vector<const StoreRow*>> groups_;
};

}  // namespace k5
