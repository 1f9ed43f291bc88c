#pragma once

#include <string>
#include <string_view>

namespace k5 {

// The label over a field of 40 dots (cut to 40 when longer), then one blank.
std::string PadLabel(std::string_view label);

}  // namespace k5
