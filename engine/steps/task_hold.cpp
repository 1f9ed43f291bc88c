/*
 * Holds, releases and cancels tasks on request. Hold and release look at the task's JobIndex: a
 * task with a slot is handed to the running-step control, while one without has its status text
 * edited in the store. Cancel leaves that choice to the control. Each command refreshes the main
 * view at the end, unless an error cuts it short.
 */
#include "engine/steps/task_hold.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "engine/steps/running_step_control.h"

namespace k5 {

namespace {

// The slot a task holds, none while it is queued or finished.
std::optional<uint8_t> HeldSlot(const QueueLists& lists, const std::string& taskKey) {
  // The end of a run and the undoing of a failed start both write "" here, so empty text means no
  // slot.
  const std::string jobIndex = lists.GFL(kTaskStore, taskKey, field::kJobIndex);
  if (jobIndex.empty()) return std::nullopt;
  return ParseWhole<uint8_t>(jobIndex);
}

// Both commands end alike. An unknown task has no info file to rewrite.
void RefreshAfterCommand(const TaskCommandContext& context, const std::string& taskKey,
                         bool taskExists) {
  context.view.RefreshMainView();
  if (taskExists) context.view.WriteTaskInfoFile(taskKey);
}

}  // namespace

bool SetTaskHold(const TaskCommandContext& context, const std::string& taskKey) {
  try {
    QueueLists& lists = context.lists;
    const bool exists = lists.ListItemExists(kTaskStore, taskKey);
    bool held = false;
    if (exists) {
      if (const std::optional<uint8_t> slot = HeldSlot(lists, taskKey)) {
        held = context.control.PauseRunningTask(taskKey, *slot);
      } else {
        const std::string current = lists.GFL(kTaskStore, taskKey, field::kStatus);
        // A finished task would read "Complete - Hold" and never run again to be resumed.
        if (BaseStatus(current) != status::kComplete) {
          // Holding a held task adds no second suffix but still answers true.
          if (current.find("- Hold") == std::string::npos) {
            lists.WIN(kTaskStore, taskKey, field::kStatus,
                      current + std::string(status::kHoldSuffix));
          }
          held = true;
        }
      }
    }
    RefreshAfterCommand(context, taskKey, exists);
    return held;
  } catch (const AppError&) {
    // An AppError from the refresh ends here too, so false does not prove that the status is
    // unchanged.
    return false;
  }
}

bool ReleaseTaskHold(const TaskCommandContext& context, const std::string& taskKey) {
  try {
    QueueLists& lists = context.lists;
    const bool exists = lists.ListItemExists(kTaskStore, taskKey);
    bool released = false;
    if (exists) {
      const std::string current = lists.GFL(kTaskStore, taskKey, field::kStatus);
      const size_t hold = current.find(status::kHoldSuffix);
      // Tested before the slot, so a running task that is not held never reaches the control.
      if (hold != std::string::npos) {
        if (const std::optional<uint8_t> slot = HeldSlot(lists, taskKey)) {
          released = context.control.ResumeRunningTask(taskKey, *slot);
        } else {
          // A seven-letter status has its suffix found at 7, and its first 7 characters are
          // written back.
          lists.WIN(kTaskStore, taskKey, field::kStatus, std::string_view(current).substr(0, hold));
          released = true;
        }
      }
    }
    RefreshAfterCommand(context, taskKey, exists);
    return released;
  } catch (const AppError&) {
    return false;
  }
}

bool CancelTaskIfExists(const TaskCommandContext& context, const std::string& taskKey) {
  bool cancelled = false;
  // An unknown key skips the control and answers false, yet the view is still refreshed.
  if (context.lists.ListItemExists(kTaskStore, taskKey)) {
    cancelled = context.control.KillTask(taskKey);
  }
  context.view.RefreshMainView();
  return cancelled;
}

}  // namespace k5
