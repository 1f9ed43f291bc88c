#pragma once

#include <string>

namespace k5::platform {

// The user's locale's thousands separator; "," where the locale has none, so large counts
// stay readable.
std::string ThousandsSeparator();
// The user's locale's decimal separator, "." or ",".
char DecimalSeparator();

}  // namespace k5::platform
