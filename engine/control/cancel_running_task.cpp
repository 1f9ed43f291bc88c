/*
 * Cancels a running task: the runner in its job slot is ended, the current step is recorded as
 * cancelled, and then either a following cleanup step starts or the whole run is completed.
 * CancelRun does this work and reports in a RunOutcome whether the cancel succeeded and whether
 * the run ended. It does not save the queue database itself: CancelRunningTask saves when the run
 * has ended, while KillTask reaches CancelRun through EndTask, which does its own saving.
 */
#include <exception>
#include <string>

#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/clock.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/run_completion.h"
#include "engine/steps/step_sequencing.h"
#include "engine/steps/usage_accounting.h"

namespace k5 {

namespace {

// Weights of the class table that make the cleanup allowance.
constexpr int kCleanupUnitsWeight = 3;
constexpr int kCleanupSecondsWeight = 4;

// Signed overflow is undefined in C++, so the builtin detects it and the sum is never used when it
// does not fit.
int64_t CheckedSum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw AppError::Overflow();
  return sum;
}

}  // namespace

bool StepControl::CancelRunningTask(const std::string& taskKey) {
  const RunOutcome outcome = CancelRun(taskKey);
  // `runEnded` decides here, not `result`: a run whose completion failed halfway is still saved,
  // and one that went on to a cleanup step is not.
  if (outcome.runEnded) saveQueueDatabase_();
  return outcome.result;
}

StepControl::RunOutcome StepControl::CancelRun(const std::string& taskKey) {
  RunOutcome outcome;
  try {
    QueueLists& lists = engine_.lists;
    const ReportContext& report = engine_.report;
    const auto task = [&](std::string_view field) { return lists.GFL(kTaskStore, taskKey, field); };

    const uint8_t slot = control::JobSlotOf(lists, taskKey);
    // Held by reference, so the changes below land in the slot's own record.
    JobInfoRecord& job = report.slots.JobInfo(slot);
    // A held step cannot be ended, and a run already cancelling is not cancelled twice.
    if (task(field::kStatus) != status::kRunning || job.Cancelling) return outcome;
    // The flag and the status are set before the runner is contacted, so a repeated cancel already
    // leaves at the check above.
    job.Cancelling = true;
    lists.WIN(kTaskStore, taskKey, field::kStatus, status::kRunningCancelling);

    const RunnerReply reply = control::KillAndEnd(engine_.runner, slot);
    const auto stepNo = ParseWhole<int32_t>(task(field::kCurStep));
    const auto allSteps = ParseWhole<int32_t>(task(field::kAllSteps));
    UpdateStepUsage(lists, report.classes, taskKey, stepNo, true, control::UsageOf(reply.status));

    const ClassTable& classes = report.classes;
    // Halves round to even, so a weight of 2.5 seconds gives a deadline 2 seconds from now and 3.5
    // gives 4.
    job.CleanupDeadline = report.clock.Now().AddSeconds(
        RoundHalfEven<int64_t>(classes.Ponder(kCleanupSecondsWeight)));
    // The allowance is added to the units the task has already: 500 units and an allowance of 20
    // store 520.
    job.CleanupUnits = CheckedSum(ParseWhole<int64_t>(task(field::kUnits)),
                                  RoundHalfEven<int64_t>(classes.Ponder(kCleanupUnitsWeight)));

    const std::string stepKey = StepKey(taskKey, stepNo);
    lists.WIN(kStepStore, stepKey, field::kStepStatus, step_status::kCompleteCancelled);
    lists.WIN(kStepStore, stepKey, field::kStepRC, PadNumber(control::kCancelReturnCode, 2));

    const auto append = [&](std::string_view status, std::string_view detail) {
      WriteTaskReport(report, taskKey, status, true, detail, slot, kReportEnd);
    };
    if (reply.status.textLength > 0) append(control::kDataBlock, reply.text);
    append(control::kDataBlock, "\r\nCancelling...");
    append(step_status::kCompleteCancelled, std::to_string(stepNo));
    append(control::kDataBlock, "\r\nSearching for cleanup steps...");
    CopyTaskReport(report, slot, taskKey);

    // Both codes are parsed before a following step can start, so a field that is no number fails
    // the cancel while no cleanup step is running.
    const auto maxRc = ParseWhole<int32_t>(task(field::kMaxRC));
    auto taskRc = ParseWhole<int32_t>(task(field::kJobRC));
    // A task code of 0 or less has ended the task's chain already and stays.
    if (taskRc > 0) {
      taskRc = control::kCancelReturnCode;
      // The local copy and the stored field change together, because EndCancelledRun is given the
      // local one.
      lists.WIN(kTaskStore, taskKey, field::kJobRC, PadNumber(taskRc, 2));
    }

    // Only a step whose window admits 99 can start now: a cleanup step.
    const bool cleanupStarted = stepNo != allSteps && StartFollowingStep(engine_, taskKey, slot);
    // On the last step stepNo equals allSteps, no start is attempted, and the run ends just as
    // when no following step could be started.
    if (cleanupStarted) {
      WriteTaskInfoFile(report, taskKey);
    } else {
      EndCancelledRun(taskKey, slot, taskRc, maxRc, outcome);
    }
    outcome.result = true;
  } catch (const std::exception& error) {
    // The exception stops here. The caller gets the outcome as far as it was filled, with `result`
    // still false.
    engine_.report.log.ServerLog(
        control::ErrorEntry("Error occurred while canceling the task (", taskKey, error));
  }
  return outcome;
}

void StepControl::EndCancelledRun(const std::string& taskKey, uint8_t slot, int32_t taskRc,
                                  int32_t maxRc, RunOutcome& outcome) {
  // Read first: a field that is no number fails the cancel before the run is half ended.
  const bool moreRuns = ReadsAsTrue(engine_.lists.GFL(kTaskStore, taskKey, field::kNIzv));
  // Set before CompleteRun, so CancelRunningTask saves the database even if the completion throws
  // partway.
  outcome.runEnded = true;
  CompleteRun(engine_, taskKey, slot, {status::kCompleteCancelled, taskRc, maxRc, moreRuns});
}

}  // namespace k5
