#pragma once

#include <optional>
#include <string>

namespace k5 {

// The enabled states of the task commands; the toolbar's task buttons copy them
// ("Run" = resume, "Pause" = hold, "Stop" = cancel, "Prop" = properties).
struct TaskCommandStates {
  bool resume = true;
  bool hold = true;
  bool cancel = true;
  bool properties = true;
  bool previous = true;
  bool next = true;
  bool refresh = true;

  bool operator==(const TaskCommandStates&) const = default;
};

// The task list as the rule sees it.
struct TaskListSelection {
  int rowCount = 0;
  // 1-based position of the selected row; 0 when no row is selected.
  int selectedPosition = 0;
  // The selected task's Status; none when the task can no longer be read from the store.
  std::optional<std::string> status;
};

// The command-enabling rule MC. Where the selected task's status cannot be read, resume, hold
// and cancel keep their `previous` states (cancel still off while resume is on).
TaskCommandStates MC(const TaskListSelection& selection, const TaskCommandStates& previous);

// Start Queue and Stop Queue, menu items and toolbar buttons alike.
struct QueueCommandStates {
  bool start = true;
  bool stop = false;

  bool operator==(const QueueCommandStates&) const = default;
};

QueueCommandStates QueueCommands(bool queueStarted);

}  // namespace k5
