#pragma once

#include <string>
#include <string_view>

namespace k5 {

// Every byte as two upper-case hexadecimal digits, each pair followed by `separator`.
std::string ToHexString(std::string_view text, std::string_view separator);

// The bytes that the digit pairs of `text` stand for. Only "0"-"9" and upper-case "A"-"F"
// count; every other character is skipped without breaking a pair, and a last digit
// without partner is dropped.
std::string FromHexString(std::string_view text);

}  // namespace k5
