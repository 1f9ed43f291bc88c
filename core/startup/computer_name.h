#pragma once

#include <string>

namespace k5 {

// This computer's name, as task files must name it; "" on any failure.
std::string GetLocalComputerName();

}  // namespace k5
