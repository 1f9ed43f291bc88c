/*
 * Changes the priority of a task in up to two places: the step runner, when the task holds a job
 * slot, and the stored field. The queue database is not saved here.
 */
#include <exception>
#include <string>

#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/number_text.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"

namespace k5 {

bool StepControl::SetTaskPriority(const std::string& taskKey, int32_t priority) {
  try {
    QueueLists& lists = engine_.lists;
    if (control::HoldsJobSlot(lists, taskKey)) {
      engine_.runner.ExchangeWithStepRunner(control::JobSlotOf(lists, taskKey),
                                            runner::kCodePriority, priority);
    }
    // Written after the exchange, so if that throws, the old priority stays stored. A priority of
    // 5 is stored as "05", and -5 as "-05".
    lists.WIN(kTaskStore, taskKey, field::kCPU, PadNumber(priority, 2));
    return true;
  } catch (const std::exception& error) {
    engine_.report.log.ServerLog(
        control::ErrorEntry("Error occurred while setting the task priority (", taskKey, error));
    return false;
  }
}

}  // namespace k5
