#pragma once

#include <string>

namespace k5::platform {

// The folder that holds the running executable, from its real location (never the current
// folder), without a trailing slash.
std::string ProgramFolder();

}  // namespace k5::platform
