/*
 * Asks the system for the host name and keeps the part before the first dot.
 */
#include "platform/host_name.h"

#include <limits.h>
#include <unistd.h>

namespace k5::platform {

std::string ShortHostName() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  std::string name(buffer);
  // "box.lan" becomes "box".
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace k5::platform
