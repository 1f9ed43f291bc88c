#pragma once

#include <string_view>

namespace k5 {

namespace status {
inline constexpr std::string_view kWaiting = "Waiting";
inline constexpr std::string_view kReady = "Ready";
inline constexpr std::string_view kRunning = "Running";
inline constexpr std::string_view kRunningCancelling = "Running - Cancelling";
inline constexpr std::string_view kRunningHold = "Running - Hold";
inline constexpr std::string_view kComplete = "Complete";
inline constexpr std::string_view kCompleteCancelled = "Complete - Cancelled";
inline constexpr std::string_view kCompleteUnfinished = "Complete - Unfinished";
inline constexpr std::string_view kRemoved = "Removed";
inline constexpr std::string_view kHoldSuffix = " - Hold";
}  // namespace status

namespace step_status {
inline constexpr std::string_view kPending = "Pending";
inline constexpr std::string_view kRunning = "Running";
inline constexpr std::string_view kComplete = "Complete";
inline constexpr std::string_view kSkipped = "Skipped";
inline constexpr std::string_view kCompleteCancelled = "Complete - Cancelled";
}  // namespace step_status

// Folds a task status to Running, Ready, Waiting or Complete by its first five characters
// (letter case as written); anything else, the empty text too, is Removed.
std::string_view BaseStatus(std::string_view taskStatus);

}  // namespace k5
