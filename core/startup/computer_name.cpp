/*
 * Hands on the platform layer's short host name unchanged.
 */
#include "core/startup/computer_name.h"

#include "platform/host_name.h"

namespace k5 {

std::string GetLocalComputerName() { return platform::ShortHostName(); }

}  // namespace k5
