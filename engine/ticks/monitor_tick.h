#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace k5 {

class ConsoleView;
class StepControl;
class TaskLimits;
class TaskRows;
struct EngineContext;

// What the monitor keeps from one tick to the next.
struct MonitorTickState {
  // Counts the ticks up to the diagnostic interval, then starts again from 0.
  uint16_t tickCounter = 0;
  // The error of each row the last tick skipped, by task key; a row's error is logged again
  // only when it differs from the one met the tick before.
  std::map<std::string, std::string, std::less<>> rowErrors;
};

// What one monitor tick works on. Every reference must outlive the context.
struct MonitorTickContext {
  const EngineContext& engine;
  // Where the walk finds its rows: the task store's sets.
  const TaskRows& rows;
  TaskLimits& limits;
  StepControl& control;
  ConsoleView& view;
  // Saves the queue database; called once on a tick on which a step ended.
  std::function<bool()> saveQueueDatabase;
  MonitorTickState& state;
};

// One tick of the monitor, which runs whether or not the queue is started. It walks the
// running tasks and the finished tasks past their time in the queue, from the last row to the
// first in store order. Each running step (not a held one) is asked for its
// state: while it runs, its usage is updated, a diagnostic asked for at the DiagC interval,
// the info file rewritten, and a broken limit cancels the task (stops it while it cancels
// already); once it has ended, its result is recorded and the next step chained or the task
// completed, with its dependants released and its next run queued. A finished task whose
// retention (TIQH hours and TIQM minutes after its End) has passed is removed. A row whose
// fields cannot be read is skipped and logged; the other rows go on.
void MonitorTick(const MonitorTickContext& context);

}  // namespace k5
