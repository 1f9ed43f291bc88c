#pragma once

#include <string_view>

namespace k5 {

class LogonValues;

// Writes the automatic-logon flag, then user, domain and password: an empty argument leaves
// its value as it is, a single blank empties it. Stops at the first failed write and
// returns its code; 0 when every write succeeded.
int SetAutoLogon(LogonValues& values, int flag, std::string_view userName,
                 std::string_view domainName, std::string_view password);

}  // namespace k5
