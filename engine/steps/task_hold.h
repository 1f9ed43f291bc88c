#pragma once

#include <string>

namespace k5 {

class QueueLists;
class RunningStepControl;

// How the task commands bring the operator's view and the run folder up to date.
class TaskViewRefresh {
 public:
  virtual ~TaskViewRefresh() = default;
  virtual void RefreshMainView() = 0;
  virtual bool WriteTaskInfoFile(const std::string& taskKey) = 0;
};

struct TaskCommandContext {
  QueueLists& lists;
  RunningStepControl& control;
  TaskViewRefresh& view;
};

// Holds a task: a running one through its step runner, a queued one by the " - Hold" suffix
// on its status. A finished task is refused (false). False also for an unknown key and on
// any error; an error skips the refresh.
bool SetTaskHold(const TaskCommandContext& context, const std::string& taskKey);

// Undoes a hold: a running task through its step runner, a queued one gets back the status it
// had before. False for a task that is not held, an unknown key or an error.
bool ReleaseTaskHold(const TaskCommandContext& context, const std::string& taskKey);

// Cancels the task when it exists; errors reach the caller.
bool CancelTaskIfExists(const TaskCommandContext& context, const std::string& taskKey);

}  // namespace k5
