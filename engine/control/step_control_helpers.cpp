/*
 * Holds the shared pieces of the task operations: reading a task's job slot, judging and
 * converting runner replies, ending a step and wording log entries. The stop of a task passes
 * KillAndEnd's reply through UsageOf into the usage accounting. ExchangeUntilNotBusy repeats a
 * request while IsBusy holds and blocks the calling thread between the attempts.
 */
#include "engine/control/step_control_helpers.h"

#include <functional>
#include <thread>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/number_text.h"
#include "engine/control/step_control.h"
#include "engine/steps/engine_context.h"

namespace k5 {

namespace control {

bool HoldsJobSlot(const QueueLists& lists, const std::string& taskKey) {
  return !lists.GFL(kTaskStore, taskKey, field::kJobIndex).empty();
}

uint8_t JobSlotOf(const QueueLists& lists, const std::string& taskKey) {
  return ParseWhole<uint8_t>(lists.GFL(kTaskStore, taskKey, field::kJobIndex));
}

StepUsageFigures UsageOf(const runner::StatusReply& reply) {
  // A FILETIME beyond the signed range turns negative here, which the accounting refuses.
  return {static_cast<int64_t>(reply.cpuTime1), static_cast<int64_t>(reply.cpuTime2),
          runner::CountFromCurrency(reply.ioCountScaled), reply.peakMemoryKB};
}

RunnerReply KillAndEnd(StepRunnerLink& link, uint8_t slot) {
  link.ExchangeWithStepRunner(slot, runner::kCodeKill);
  return link.ExchangeWithStepRunner(slot, runner::kCodeEnd);
}

bool IsBusy(const runner::StatusReply& reply) {
  // Both marks are needed: a length of -1 with another result, or the busy result with another
  // length, counts as an answer.
  return reply.textLength == -1 && reply.result == runner::kResultBusy;
}

std::string ErrorEntry(std::string_view errorText, std::string_view taskKey,
                       const std::exception& error) {
  return std::string(errorText) + std::string(taskKey) + ")!\n" + error.what();
}

}  // namespace control

StepControl::RunnerAnswer StepControl::ExchangeUntilNotBusy(
    uint8_t slot, std::string_view code, const std::function<void()>& afterEach) {
  for (int exchange = 1; exchange <= kMaxBusyExchanges; ++exchange) {
    const RunnerReply reply = engine_.runner.ExchangeWithStepRunner(slot, code);
    if (afterEach) afterEach();
    // Tested before the pause and before IsBusy: a late reply carries no status from the runner,
    // so it must not pass for a confirmation.
    if (reply.late) return RunnerAnswer::kLate;
    // A plain sleep, never the event loop: no tick or command may run inside this operation.
    std::this_thread::sleep_for(runnerPause_);
    if (!control::IsBusy(reply.status)) return RunnerAnswer::kConfirmed;
  }
  return RunnerAnswer::kBusy;
}

}  // namespace k5
