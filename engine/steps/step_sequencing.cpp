#include "engine/steps/step_sequencing.h"

#include <exception>
#include <string_view>
#include <vector>

#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/execute_step.h"
#include "engine/steps/run_completion.h"
#include "engine/steps/task_hold.h"

namespace k5 {

namespace {

constexpr std::string_view kExecutable = "Yes";
constexpr std::string_view kNoStepsText = "There were no steps to execute.";

}  // namespace

int32_t NextExecutableStep(const QueueLists& lists, const std::string& taskKey, int32_t n) {
  try {
    const auto allSteps = ParseWhole<int32_t>(lists.GFL(kTaskStore, taskKey, field::kAllSteps));
    for (int32_t step = n; step <= allSteps; ++step) {
      if (lists.GFL(kStepStore, StepKey(taskKey, step), field::kExecute) == kExecutable) {
        return step;
      }
    }
  } catch (const std::exception&) {
    // A missing row or a field that is no number ends the search like no step found.
  }
  return 0;
}

bool StartNextStep(const EngineContext& context, bool first, const std::string& taskKey,
                   uint8_t slot) {
  QueueLists& lists = context.lists;
  const ReportContext& report = context.report;
  const auto task = [&](std::string_view field) { return lists.GFL(kTaskStore, taskKey, field); };

  const int32_t from = ParseWhole<int32_t>(task(field::kCurStep)) + 1;
  const auto allSteps = ParseWhole<int32_t>(task(field::kAllSteps));
  // Every field the walk reads is read before anything is written, so a row that cannot
  // be read fails whole, and a tick that meets it again adds nothing to its report.
  struct Window {
    int32_t minRc;
    int32_t maxRc;
  };
  std::vector<Window> windows;
  for (int32_t step = from; step <= allSteps; ++step) {
    const std::string stepKey = StepKey(taskKey, step);
    windows.push_back({ParseWhole<int32_t>(lists.GFL(kStepStore, stepKey, field::kMinRC)),
                       ParseWhole<int32_t>(lists.GFL(kStepStore, stepKey, field::kMaxRC))});
  }
  const auto jobRc = ParseWhole<int32_t>(task(field::kJobRC));
  if (first && from == 1) {
    WriteTaskReport(report, taskKey, status::kRunning, false, "", -1, kReportEnd);
  }
  for (int32_t step = from; step <= allSteps; ++step) {
    const int32_t executable = NextExecutableStep(lists, taskKey, step);
    const std::string stepKey = StepKey(taskKey, step);
    const Window& window = windows[static_cast<size_t>(step - from)];
    if (window.minRc <= jobRc && jobRc <= window.maxRc && executable == step) {
      const bool started = ExecuteStep(context, taskKey, slot, step, first);
      if (first && !started) CancelTaskIfExists(context.commands, taskKey);
      return started;
    }
    // The active report is open only once a run's first step has started.
    WriteTaskReport(report, taskKey, step_status::kSkipped, true, std::to_string(step),
                    first ? -1 : slot, kReportEnd);
    lists.WIN(kTaskStore, taskKey, field::kCurStep, PadNumber(step, 4));
    lists.WIN(kStepStore, stepKey, field::kStepStatus, step_status::kSkipped);
  }
  if (from == 1) {
    // Read first: a field that is no number fails the run before it is half ended.
    const bool moreRuns = ReadsAsTrue(task(field::kNIzv));
    const auto maxRc = ParseWhole<int32_t>(task(field::kMaxRC));
    WriteTaskReport(report, taskKey, "Data", false, kNoStepsText, -1, kReportEnd);
    lists.WIN(kTaskStore, taskKey, field::kCurStep, PadNumber(allSteps, 4));
    CompleteRun(context, taskKey, kNoJobSlot, {status::kComplete, jobRc, maxRc, moreRuns});
  }
  return false;
}

bool StartFollowingStep(const EngineContext& context, const std::string& taskKey, uint8_t slot) {
  try {
    return StartNextStep(context, false, taskKey, slot);
  } catch (const std::exception& error) {
    context.report.log.ServerLog("Error occurred while choosing the next step (" + taskKey +
                                 ")!\n" + error.what());
    return false;
  }
}

}  // namespace k5
