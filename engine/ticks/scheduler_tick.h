#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

namespace k5 {

class ConsoleView;
class TaskRows;
struct EngineContext;
struct ScheduleContext;

// What the scheduler keeps from one tick to the next: per pass (aging, start, release), the
// error of each row that the pass skipped, by task key. A row's error is logged again only
// when it differs from the one its pass met the tick before.
struct SchedulerTickState {
  std::array<std::map<std::string, std::string, std::less<>>, 3> rowErrors;
};

// What one scheduler tick works on. Every reference must outlive the context.
struct SchedulerTickContext {
  const EngineContext& engine;
  // Where each pass finds its rows: the task store's sets.
  const TaskRows& rows;
  const ScheduleContext& schedule;
  ConsoleView& view;
  // Saves the queue database; a run that began is saved at once.
  std::function<bool()> saveQueueDatabase;
  SchedulerTickState& state;
};

// One tick of the started queue, in three passes: ages the queue priority of every unfinished
// task, starts "Ready" tasks in descending text order of "Queue Priority" while a job slot is
// free, then releases the "Waiting" tasks whose dependency is satisfied and whose schedule is
// due, so that a released task starts at the next tick at the earliest. A row whose fields
// cannot be read is skipped and logged; the other rows go on. The task store gets back its
// sort state after the start pass, whatever happened in it.
void SchedulerTick(const SchedulerTickContext& context);

}  // namespace k5
