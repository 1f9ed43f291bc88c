#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dates/date_time.h"
#include "core/store/store.h"
#include "core/store/task_rows.h"

namespace k5 {

// The task rows the ticks act on, kept as a row's status, job slot or end is written, so
// that no tick walks the other rows of a queue that is mostly finished tasks. The sets are
// built from every row at their first use after the store was emptied or its columns
// changed, so that a load pays for them once.
class TaskSets final : public TaskRows, public StoreWatcher {
 public:
  explicit TaskSets(Store& tasks);
  ~TaskSets() override;
  TaskSets(const TaskSets&) = delete;
  TaskSets& operator=(const TaskSets&) = delete;

  std::vector<const StoreRow*> Running() const override;
  std::vector<const StoreRow*> Ready() const override;
  std::vector<const StoreRow*> Waiting() const override;
  std::vector<const StoreRow*> Unfinished() const override;
  std::vector<const StoreRow*> Finished(
      const std::function<bool(DateTime end)>& ended) const override;

  void RowAdded(const StoreRow& row) override;
  void CellChanged(const StoreRow& row, int cell, const std::string& before) override;
  void RowRemoving(const StoreRow& row) override;
  void RowsReset() override;

 private:
  enum Set : size_t { kRunning, kReady, kWaiting, kUnfinished, kSetCount };

  // Where a row's status, job slot and end put it.
  struct Place {
    std::array<bool, kSetCount> in{};
    bool finished = false;
    std::optional<DateTime> end;  // none while finished with an End that is no date
  };

  // The cells the sets are keyed on; -1 for a column the store lacks.
  struct KeyCells {
    int status = -1;
    int jobIndex = -1;
    int end = -1;
  };

  static Place PlaceOf(const std::string& status, const std::string& jobIndex,
                       const std::string& end);
  Place PlaceOf(const StoreRow& row) const;
  const std::string& CellOf(const StoreRow& row, int cell) const;
  void Enter(const StoreRow& row, const Place& place) const;
  void Leave(const StoreRow& row, const Place& place) const;
  void EnsureBuilt() const;
  std::vector<const StoreRow*> InStoreOrder(std::vector<const StoreRow*> rows) const;
  std::vector<const StoreRow*> InStoreOrder(Set set) const;

  Store& tasks_;
  // Built at first use; changes before that are not followed.
  mutable bool built_ = false;
  mutable KeyCells cells_;
  mutable std::array<std::unordered_set<const StoreRow*>, kSetCount> sets_;
  mutable std::set<std::pair<DateTime, const StoreRow*>> finishedByEnd_;
  mutable std::unordered_set<const StoreRow*> finishedUndated_;
};

}  // namespace k5
