#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

// The number with its digits grouped in thousands by the separator; "0" for 0.
std::string FormatCount(int64_t count, std::string_view thousandsSeparator);
// The same for the 64-bit I/O counts; both take the locale's separator by default.
std::string FormatBigCount(int64_t count, std::string_view thousandsSeparator);
std::string FormatCount(int64_t count);
std::string FormatBigCount(int64_t count);

}  // namespace k5
