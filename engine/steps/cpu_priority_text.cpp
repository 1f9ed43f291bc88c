/*
 * Turns a CPU priority code into readable text, using its first decimal digit as the index into a
 * table of class names.
 */
#include "engine/steps/cpu_priority_text.h"

#include <array>
#include <string_view>

#include "core/text/number_text.h"

namespace k5 {

namespace {

constexpr std::array<std::string_view, 6> kClassNames = {
    "Low ", "BelowNormal ", "Normal ", "AboveNormal ", "High ", "RealTime "};

}  // namespace

std::string CpuPriorityText(uint8_t code) {
  const std::string digits = PadNumber(code, 2);
  const auto classDigit = static_cast<size_t>(digits[0] - '0');
  // Code 60 gives index 6, one past the table's last entry.
  if (classDigit >= kClassNames.size()) return "";
  return std::string(kClassNames[classDigit]) + digits[1];
}

}  // namespace k5
