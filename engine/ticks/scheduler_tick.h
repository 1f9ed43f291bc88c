#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

namespace k5 {

class ChangedRows;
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
  // Puts the queue's changes on disk; called after a start pass in which a run began or ended.
  std::function<bool()> saveQueueDatabase;
  // The task rows whose changes the saves write. Aging writes every unfinished task on every
  // tick and is kept out of them: it reaches the disk with the next checkpoint.
  ChangedRows& savedTasks;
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
