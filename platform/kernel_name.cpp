/*
 * Returns the sysname field of uname, or an empty string on failure.
 */
#include "platform/kernel_name.h"

#include <sys/utsname.h>

namespace k5::platform {

std::string KernelName() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return names.sysname;
}

}  // namespace k5::platform
