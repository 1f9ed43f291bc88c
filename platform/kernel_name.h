#pragma once

#include <string>

namespace k5::platform {

// The operating system's name as uname gives it ("Linux"); "" when it cannot be asked.
std::string KernelName();

}  // namespace k5::platform
