#include <exception>
#include <string>

#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"

namespace k5 {

bool StepControl::PauseRunningTask(const std::string& taskKey, uint8_t slot) {
  try {
    const RunnerAnswer answer = ExchangeUntilNotBusy(slot, runner::kCodeStop, nullptr);
    // A held task is not polled, so the end of a lost runner's step, or the loss of one that
    // does not answer, would never be seen: the task stays as it was for the monitor.
    const bool unseen = answer == RunnerAnswer::kLate || engine_.runner.IsLost(slot);
    if (answer != RunnerAnswer::kConfirmed || unseen) {
      engine_.report.log.ServerLog("The step runner did not confirm the hold (" + taskKey + ").");
    }
    if (unseen) return false;
    engine_.lists.WIN(kTaskStore, taskKey, field::kStatus, status::kRunningHold);
    return true;
  } catch (const std::exception& error) {
    engine_.report.log.ServerLog(
        control::ErrorEntry("Error occurred while trying to pause the task (", taskKey, error));
    return false;
  }
}

}  // namespace k5
