#pragma once

#include <string>
#include <string_view>

namespace k5 {

// The characters before the first NUL of a fixed-size buffer; a text without NUL raises
// invalid procedure call.
std::string TruncateAtNull(std::string_view buffer);

}  // namespace k5
