/*
 * Plays the step runners for a test: replies are queued per slot beforehand, and each exchange
 * takes the oldest one of its slot. Launches, sent codes and closes are recorded in public lists
 * in call order, and a set of lost slots follows the launches and MarkLost.
 */
#include "tests/support/scripted_step_runner.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/text/app_error.h"

namespace k5::test {
namespace {

// Slots run from 0 to kMaxSlot, both included.
void CheckSlot(int slot) {
  if (slot < 0 || slot > StepRunnerLink::kMaxSlot) throw AppError::Subscript();
}

}  // namespace

RunnerReply ScriptedStepRunner::Reply(uint8_t state, int32_t returnCode, std::string text) {
  RunnerReply reply;
  reply.status.state = state;
  reply.status.returnCode = returnCode;
  reply.status.textLength = static_cast<int32_t>(text.size());
  reply.text = std::move(text);
  return reply;
}

void ScriptedStepRunner::QueueReply(int slot, RunnerReply reply) {
  CheckSlot(slot);
  replies_[slot].push_back(std::move(reply));
}

void ScriptedStepRunner::MarkLost(int slot) {
  CheckSlot(slot);
  lost_.insert(slot);
}

bool ScriptedStepRunner::LaunchStepRunner(int slot, const runner::StartRecord& record,
                                          const StepTexts& texts) {
  CheckSlot(slot);
  // Recorded before the outcome is decided, so failed launches are listed too.
  launches.push_back({slot, record, texts});
  if (onLaunch) onLaunch(launches.back());
  if (launchSucceeds) {
    // A new runner in the slot clears an earlier loss.
    lost_.erase(slot);
  } else {
    lost_.insert(slot);
  }
  return launchSucceeds;
}

RunnerReply ScriptedStepRunner::ExchangeWithStepRunner(int slot, std::string_view code,
                                                       std::optional<int32_t> value) {
  CheckSlot(slot);
  // One value serves all slots: after 5 was sent to slot 1, an exchange without a value in slot 2
  // records 5.
  value_ = value.value_or(value_);
  sent.push_back({slot, std::string(code), value_});
  std::deque<RunnerReply>& queue = replies_[slot];
  if (queue.empty()) {
    // Marks the test as failed but does not leave the function, so a reply is still needed below.
    ADD_FAILURE() << "no reply scripted for \"" << code << "\" in slot " << slot;
    return Reply(code == runner::kCodeEnd ? runner::kStateEnding : runner::kStateEnded, 127);
  }
  RunnerReply reply = std::move(queue.front());
  queue.pop_front();
  return reply;
}

void ScriptedStepRunner::CloseStepRunner(int slot) {
  CheckSlot(slot);
  closes.push_back(slot);
}

bool ScriptedStepRunner::IsLost(int slot) const {
  CheckSlot(slot);
  return lost_.contains(slot);
}

}  // namespace k5::test
