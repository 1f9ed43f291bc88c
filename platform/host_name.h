#pragma once

#include <string>

namespace k5::platform {

// The machine's short host name, whole (no length cut), "" when it cannot be asked.
std::string ShortHostName();

}  // namespace k5::platform
