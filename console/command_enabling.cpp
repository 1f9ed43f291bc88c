/*
 * Decides which commands are enabled from the selected row, its status text and the queue's state.
 * The functions only return new states and touch no widgets, so the caller has to apply them.
 */
#include "console/command_enabling.h"

#include <string_view>

namespace k5 {

namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

TaskCommandStates MC(const TaskListSelection& selection, const TaskCommandStates& previous) {
  TaskCommandStates states = previous;
  const int n = selection.rowCount;
  const int i = selection.selectedPosition;
  if (n >= 1 && i >= 1) {
    // Of three rows, the first allows only next, the last only previous and the middle both; a
    // single row allows neither.
    states.previous = n >= 2 && i != 1;
    states.next = n >= 2 && i != n;
    // Without a status, resume, hold and cancel keep their previous values.
    if (selection.status) {
      const std::string_view s = *selection.status;
      states.resume = Contains(s, "- Hold");
      states.hold = !Contains(s, "- Hold") && !Contains(s, "Complete");
      states.cancel = !Contains(s, "Complete");
    }
    // Also applies to a resume carried over from the previous states.
    if (states.resume) states.cancel = false;
    states.properties = true;
  } else {
    states.resume = false;
    states.hold = false;
    states.cancel = false;
    states.next = false;
    states.previous = false;
    states.properties = false;
  }
  states.refresh = true;
  return states;
}

QueueCommandStates QueueCommands(bool queueStarted) {
  return {.start = !queueStarted, .stop = queueStarted};
}

}  // namespace k5
