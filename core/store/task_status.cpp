/*
 * Reduces a task status to its base by looking up its first five characters, so "Running - Hold"
 * gives "Runni" and then Running.
 */
#include "core/store/task_status.h"

#include <array>
#include <utility>

namespace k5 {

std::string_view BaseStatus(std::string_view taskStatus) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kBases{{
      {"Runni", status::kRunning},
      {"Ready", status::kReady},
      {"Waiti", status::kWaiting},
      {"Compl", status::kComplete},
  }};
  // A shorter text yields a shorter head, which matches no prefix.
  const std::string_view head = taskStatus.substr(0, 5);
  for (const auto& [prefix, base] : kBases) {
    if (head == prefix) return base;
  }
  return status::kRemoved;
}

}  // namespace k5
