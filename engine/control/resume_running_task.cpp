/*
 * Tells the runner in a slot to start again and sets its task back to running. A missing
 * confirmation is only logged and the call still succeeds, unlike in PauseRunningTask, which can
 * refuse; false means that an exception was caught.
 */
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

bool StepControl::ResumeRunningTask(const std::string& taskKey, uint8_t slot) {
  try {
    QueueLists& lists = engine_.lists;
    // Polled again from now on, so the monitor sees what becomes of a runner that is late.
    const RunnerAnswer answer = ExchangeUntilNotBusy(slot, runner::kCodeStart, [&] {
      // Handed over as a callback, so ExchangeUntilNotBusy determines when the status is written;
      // the pause passes none and writes its status after the answer.
      lists.WIN(kTaskStore, taskKey, field::kStatus, status::kRunning);
    });
    if (answer != RunnerAnswer::kConfirmed) {
      engine_.report.log.ServerLog("The step runner did not confirm the resume (" + taskKey + ").");
    }
    return true;
  } catch (const std::exception& error) {
    engine_.report.log.ServerLog(
        control::ErrorEntry("Error occurred while resuming task (", taskKey, error));
    return false;
  }
}

}  // namespace k5
