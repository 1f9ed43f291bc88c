#pragma once

#include <cstdint>
#include <string_view>

namespace k5 {

// The platform code handed to the step runner. The Windows codes run from 1 to 6; Linux
// has a code of its own. 0 for any other system.
inline constexpr uint8_t kLinuxOsCode = 7;

uint8_t OsVersionCodeFor(std::string_view kernelName);
uint8_t GetOSVersionCode();

}  // namespace k5
