#include <exception>
#include <string>

#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/task_status_change.h"

namespace k5 {

bool StepControl::KillTask(const std::string& taskKey) {
  bool saved = false;
  const bool ended = EndTask(taskKey, &StepControl::CancelRun, saved);
  // A cancel that is not on disk would be undone by a restart: the caller may not count on it.
  return ended && saved;
}

bool StepControl::EndTask(const std::string& taskKey, EndRun endRun, bool& saved) {
  bool ended = false;
  try {
    QueueLists& lists = engine_.lists;
    const ReportContext& report = engine_.report;
    const std::string current = lists.GFL(kTaskStore, taskKey, field::kStatus);
    if (current.find(status::kComplete) != std::string::npos) return false;
    if (control::HoldsJobSlot(lists, taskKey)) {
      ended = (this->*endRun)(taskKey).result;
    } else {
      WriteTaskReport(report, taskKey, status::kCompleteCancelled, false, "", -1, kReportEnd);
      ChangeTaskStatus(lists, report, taskKey, current, status::kCompleteCancelled);
      ended = true;
    }
  } catch (const std::exception& error) {
    engine_.report.log.ServerLog(
        control::ErrorEntry("Error occurred while killing the task (", taskKey, error));
    return false;
  }
  // Saved for every task that was not finished, also when a running one was left running.
  saved = saveQueueDatabase_();
  return ended;
}

}  // namespace k5
