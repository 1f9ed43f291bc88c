#pragma once

#include <span>
#include <string>
#include <string_view>

namespace k5 {

// Everything after the program name, the arguments joined by single blanks.
std::string ArgumentText(std::span<const char* const> argv);

// "/REGISTERCOM" anywhere in the argument text, in any letter case.
bool HasRegisterComSwitch(std::string_view argumentText);
// Exactly "LOGON" in any letter case: a start from the start-at-logon entry.
bool IsLogonStart(std::string_view argumentText);

}  // namespace k5
