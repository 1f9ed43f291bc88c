/*
 * Ends the run of a task that holds a job slot. StopRun ends the step through the runner, records
 * the outcome in the stores and the report, frees the slot and, where the task's fields ask for
 * it, queues the task again. It saves nothing itself: its two-part outcome tells the caller
 * whether a run ended that must be kept on disk.
 */
#include <exception>
#include <string>

#include "core/classes/job_slots.h"
#include "core/database/requeue_task.h"
#include "core/files/active_report.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/run_completion.h"
#include "engine/steps/task_status_change.h"
#include "engine/steps/usage_accounting.h"

namespace k5 {

namespace {
constexpr std::string_view kRepeatAfterStop = "1";
}  // namespace

bool StepControl::StopRunningTask(const std::string& taskKey) {
  const RunOutcome outcome = StopRun(taskKey);
  // Decided by runEnded, not by the result: an error after the slot was freed gives false, yet the
  // ended run must still be saved.
  if (outcome.runEnded) saveQueueDatabase_();
  return outcome.result;
}

StepControl::RunOutcome StepControl::StopRun(const std::string& taskKey) {
  RunOutcome outcome;
  try {
    QueueLists& lists = engine_.lists;
    const ReportContext& report = engine_.report;
    const auto task = [&](std::string_view field) { return lists.GFL(kTaskStore, taskKey, field); };

    // A task without a slot raises here, before the runner or a store is touched, and so ends as a
    // logged error and false.
    const uint8_t slot = control::JobSlotOf(lists, taskKey);
    const RunnerReply reply = control::KillAndEnd(engine_.runner, slot);
    if (reply.status.textLength > 0) {
      WriteTaskReport(report, taskKey, control::kDataBlock, false, reply.text, slot, kReportEnd);
    }
    ChangeTaskStatus(lists, report, taskKey, task(field::kStatus), status::kCompleteCancelled);

    // The step keeps its return code and the task its own: a stop releases nothing.
    const auto stepNo = ParseWhole<int32_t>(task(field::kCurStep));
    lists.WIN(kStepStore, StepKey(taskKey, stepNo), field::kStepStatus,
              step_status::kCompleteCancelled);
    UpdateStepUsage(lists, report.classes, taskKey, stepNo, true, control::UsageOf(reply.status));

    WriteTaskReport(report, taskKey, step_status::kCompleteCancelled, true, std::to_string(stepNo),
                    slot, kReportEnd);
    WriteTaskReport(report, taskKey, status::kCompleteCancelled, false, "", slot, kReportEnd);
    CopyTaskReport(report, slot, taskKey);
    report.slots.ActiveReportFile(slot).Close();

    // The report is copied and closed before this, because a freed slot can go to another task.
    report.slots.FreeJobIndex(slot);
    outcome.runEnded = true;
    lists.WIN(kTaskStore, taskKey, field::kJobIndex, "");

    // The job return code is the one the task had before the stop. With the other two conditions
    // met, a code of 4 queues the task again and 0 does not.
    if (ReadsAsTrue(task(field::kNIzv)) && ParseWhole<int32_t>(task(field::kJobRC)) > 0 &&
        task(field::kRepCancel) == kRepeatAfterStop) {
      RequeueTask(engine_.requeue, taskKey);
    }
    // The status change wrote the info file before the step's final figures were added.
    WriteTaskInfoFile(report, taskKey);
    outcome.result = true;
  } catch (const std::exception& error) {
    engine_.report.log.ServerLog(
        control::ErrorEntry("Error occurred while stopping the task (", taskKey, error));
  }
  return outcome;
}

}  // namespace k5
