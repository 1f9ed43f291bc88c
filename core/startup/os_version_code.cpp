/*
 * Turns the kernel's name into a platform code; the match is exact, so "linux" gives 0.
 */
#include "core/startup/os_version_code.h"

#include "platform/kernel_name.h"

namespace k5 {

uint8_t OsVersionCodeFor(std::string_view kernelName) {
  return kernelName == "Linux" ? kLinuxOsCode : 0;
}

uint8_t GetOSVersionCode() { return OsVersionCodeFor(platform::KernelName()); }

}  // namespace k5
