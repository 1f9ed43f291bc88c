#pragma once

#include <functional>
#include <vector>

#include "core/dates/date_time.h"
#include "core/store/store.h"
#include "core/store/task_rows.h"

namespace k5::test {

// The plain walk that the task store's sets stand in for: every row of the store, in store
// order, for each set. Whoever visits a row looks at it again, so the ticks do over this what
// they do over the sets.
class EveryTaskRow final : public TaskRows {
 public:
  explicit EveryTaskRow(const Store& tasks) : tasks_(tasks) {}

  std::vector<const StoreRow*> Running() const override { return AllRows(); }
  std::vector<const StoreRow*> Ready() const override { return AllRows(); }
  std::vector<const StoreRow*> Waiting() const override { return AllRows(); }
  std::vector<const StoreRow*> Unfinished() const override { return AllRows(); }
  std::vector<const StoreRow*> Finished(const std::function<bool(DateTime)>&) const override {
    return AllRows();
  }

 private:
  std::vector<const StoreRow*> AllRows() const {
    std::vector<const StoreRow*> rows;
    for (int position = 1; position <= tasks_.RowCount(); ++position) {
      rows.push_back(&tasks_.RowAt(position));
    }
    return rows;
  }

  const Store& tasks_;
};

}  // namespace k5::test
