#pragma once

#include <cstdint>
#include <string>

namespace k5 {

// The CPU priority code as people read it: the class name of its first digit followed by the
// second digit, from the code written with at least two digits and cut to two ("Normal 2" for
// 22, "Low 6" for 6, "BelowNormal 2" for 123). "" when the first digit names no class.
std::string CpuPriorityText(uint8_t code);

}  // namespace k5
