/*
 * Closes a run in the order slot, step, task, where a failure in the step part is logged and
 * cannot keep the task from reaching its final status.
 */
#include "engine/steps/unfinished_run.h"

#include <exception>

#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/steps/task_status_change.h"

namespace k5 {

void CloseUnfinishedRun(QueueLists& lists, const ReportContext& report,
                        const std::string& taskKey) {
  lists.WIN(kTaskStore, taskKey, field::kJobIndex, "");
  try {
    const auto stepNo = ParseWhole<int32_t>(lists.GFL(kTaskStore, taskKey, field::kCurStep));
    const std::string stepKey = StepKey(taskKey, stepNo);
    // A step in another state keeps its status, so a result already recorded is not overwritten.
    if (lists.GFL(kStepStore, stepKey, field::kStepStatus) == step_status::kRunning) {
      lists.WIN(kStepStore, stepKey, field::kStepStatus, step_status::kCompleteCancelled);
    }
  } catch (const std::exception& error) {
    report.log.ServerLog("Error occurred while closing the unfinished run (" + taskKey + ")!\n" +
                         error.what());
  }
  // The old status is a fixed text, not the row's own; it only has to differ from the new one for
  // the write to happen.
  ChangeTaskStatus(lists, report, taskKey, status::kRunning, status::kCompleteUnfinished);
}

}  // namespace k5
