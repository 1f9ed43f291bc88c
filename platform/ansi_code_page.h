#pragma once

#include <string>
#include <string_view>

namespace k5::platform {

// The Windows ANSI code page number, as text, that stands for a locale codeset name
// ("ISO-8859-2" gives "1250", "CP1251" gives "1251"); "" when none does, UTF-8 included.
std::string AnsiCodePageForCodeset(std::string_view codeset);

// The code page of the codeset of the user's locale, which the program has already set.
std::string AnsiCodePage();

}  // namespace k5::platform
