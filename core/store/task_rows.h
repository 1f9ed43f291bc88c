#pragma once

#include <functional>
#include <vector>

#include "core/dates/date_time.h"

namespace k5 {

class StoreRow;

// The task rows the ticks act on, each set in the task store's current order. A row may no
// longer fit its set by the time its turn comes: whoever visits it looks at it again.
class TaskRows {
 public:
  virtual ~TaskRows() = default;
  // "Running" or "Running - Cancelling" with a job slot in JobIndex: the runs the monitor asks.
  virtual std::vector<const StoreRow*> Running() const = 0;
  // Exactly "Ready": the tasks the scheduler may start.
  virtual std::vector<const StoreRow*> Ready() const = 0;
  // Exactly "Waiting": the tasks the scheduler may release.
  virtual std::vector<const StoreRow*> Waiting() const = 0;
  // Every task whose base status is not Complete: those that age, and those a finished task
  // may release.
  virtual std::vector<const StoreRow*> Unfinished() const = 0;
  // The finished tasks (base status Complete, End written) whose End `ended` accepts, taken in
  // order of End from the earliest until `ended` first refuses one, with every finished task
  // whose End is no date.
  virtual std::vector<const StoreRow*> Finished(
      const std::function<bool(DateTime end)>& ended) const = 0;
};

}  // namespace k5
