#pragma once

#include <cstdint>
#include <string_view>

namespace k5 {

// Font character set of an ANSI code page given as text ("1252"); 0 for any page not known.
int16_t CodePageToCharset(std::string_view codePage);

// Character set of the code page that matches the user's locale.
int16_t GetDefaultCharset();

}  // namespace k5
