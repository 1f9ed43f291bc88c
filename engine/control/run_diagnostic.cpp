/*
 * Asks the step runner of a task for a diagnostic, sending a fixed value along with the code. A
 * task without a job slot has no runner to ask, and the call still returns true; false means that
 * an exception was caught and logged.
 */
#include <exception>
#include <string>

#include "core/log/server_log.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"

namespace k5 {

namespace {
constexpr int32_t kDiagnosticValue = 1;
}  // namespace

bool StepControl::RunDiagnostic(const std::string& taskKey) {
  try {
    if (control::HoldsJobSlot(engine_.lists, taskKey)) {
      // The runner writes the diagnostic itself; its reply says nothing the server uses.
      engine_.runner.ExchangeWithStepRunner(control::JobSlotOf(engine_.lists, taskKey),
                                            runner::kCodeDiagnostic, kDiagnosticValue);
    }
    return true;
  } catch (const std::exception& error) {
    // The task key is not part of this entry.
    engine_.report.log.ServerLog(std::string("Error occurred while running diagnostic!\n") +
                                 error.what());
    return false;
  }
}

}  // namespace k5
