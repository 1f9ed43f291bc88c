#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// One entry of the CPU-priority selection: key "P" & class digit & level, text "Normal 2".
struct CpuPriorityItem {
  std::string key;
  std::string text;

  bool operator==(const CpuPriorityItem&) const = default;
};

// The item selected when a CPU-priority box is filled.
inline constexpr std::string_view kDefaultCpuPriorityKey = "P22";

// Appends the seven levels 0 to 6 of one priority class.
void AddCpuPriorityItems(std::vector<CpuPriorityItem>& items, int classDigit,
                         std::string_view className);

// Classes "Low" to "High", then "RealTime" only when it is allowed.
std::vector<CpuPriorityItem> CpuPriorityItems(bool allowRealTime);

}  // namespace k5
