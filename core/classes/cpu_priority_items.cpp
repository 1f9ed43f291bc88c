/*
 * Lists the CPU-priority choices by pairing each class name with every level, lowest class first;
 * the class's index in the name table becomes the first digit of the key.
 */
#include "core/classes/cpu_priority_items.h"

namespace k5 {

namespace {

constexpr int kLevels = 7;
constexpr int kRealTimeClass = 5;
constexpr std::string_view kClassNames[] = {"Low",         "BelowNormal", "Normal",
                                            "AboveNormal", "High",        "RealTime"};

}  // namespace

void AddCpuPriorityItems(std::vector<CpuPriorityItem>& items, int classDigit,
                         std::string_view className) {
  for (int level = 0; level < kLevels; ++level) {
    // Class 2 at level 2 gives the key "P22" and the text "Normal 2".
    items.push_back({"P" + std::to_string(classDigit) + std::to_string(level),
                     std::string(className) + " " + std::to_string(level)});
  }
}

std::vector<CpuPriorityItem> CpuPriorityItems(bool allowRealTime) {
  std::vector<CpuPriorityItem> items;
  // RealTime is last in the table, so its index is also the count of the classes before it: 35
  // items without it, 42 with it.
  const int classes = allowRealTime ? kRealTimeClass + 1 : kRealTimeClass;
  for (int classDigit = 0; classDigit < classes; ++classDigit) {
    AddCpuPriorityItems(items, classDigit, kClassNames[classDigit]);
  }
  return items;
}

}  // namespace k5
