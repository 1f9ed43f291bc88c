#include "core/store/task_keys.h"

#include "core/text/number_text.h"

namespace k5 {

std::string TaskKey(int32_t taskNumber, std::string_view taskName) {
  std::string key = PadNumber(taskNumber, 6);
  key += '-';
  key += taskName;
  return key;
}

std::string StepKey(std::string_view taskKey, int32_t stepNumber) {
  std::string key(taskKey);
  key += "-Step";
  key += std::to_string(stepNumber);
  return key;
}

std::string_view TaskKeyOfStep(std::string_view stepKey) {
  // The last "-Step": a task name may hold the text too, the number after it never.
  const size_t mark = stepKey.rfind("-Step");
  return mark == std::string_view::npos ? stepKey : stepKey.substr(0, mark);
}

std::string StepText(int32_t stepNumber) { return "Step " + PadNumber(stepNumber, 4); }

}  // namespace k5
