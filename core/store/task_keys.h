#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

// "000042-Backup": the six-digit task number, "-", the task name.
std::string TaskKey(int32_t taskNumber, std::string_view taskName);
// "000042-Backup-Step3": the task key, "-Step", the step number without leading zeros.
std::string StepKey(std::string_view taskKey, int32_t stepNumber);
// The task key a step key begins with.
std::string_view TaskKeyOfStep(std::string_view stepKey);
// "Step 0003": the row text of a step.
std::string StepText(int32_t stepNumber);

}  // namespace k5
