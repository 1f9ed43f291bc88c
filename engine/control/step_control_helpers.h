#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/step_runner_link.h"
#include "engine/steps/usage_accounting.h"
#include "runner/record_codec.h"

namespace k5 {

class QueueLists;

namespace control {

// The block status of free text in a report.
inline constexpr std::string_view kDataBlock = "Data";
inline constexpr std::string_view kCrLf = "\r\n";
// The return code of a cancelled step, and of its task from then on.
inline constexpr int32_t kCancelReturnCode = 99;

// True when the task holds a job slot (its JobIndex is not empty).
bool HoldsJobSlot(const QueueLists& lists, const std::string& taskKey);
// The task's job slot; a task that holds none raises type mismatch.
uint8_t JobSlotOf(const QueueLists& lists, const std::string& taskKey);

// The figures of a reply as the usage accounting takes them.
StepUsageFigures UsageOf(const runner::StatusReply& reply);

// Ends the slot's step: "KILL", then "END ", whose reply carries the final figures.
RunnerReply KillAndEnd(StepRunnerLink& link, uint8_t slot);

// The runner has not acted on the request yet.
bool IsBusy(const runner::StatusReply& reply);

// The log entry of an operation's error: its text, the task key, ")!", a line feed and the
// description.
std::string ErrorEntry(std::string_view errorText, std::string_view taskKey,
                       const std::exception& error);

}  // namespace control
}  // namespace k5
