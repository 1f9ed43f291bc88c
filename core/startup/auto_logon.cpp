/*
 * Writes the logon values between one Open and one Close, and returns the first error code met.
 */
#include "core/startup/auto_logon.h"

#include <string>

#include "platform/logon_values.h"

namespace k5 {

int SetAutoLogon(LogonValues& values, int flag, std::string_view userName,
                 std::string_view domainName, std::string_view password) {
  if (const int code = values.Open(); code != 0) return code;
  // A failed write leaves the loop instead of returning, so Close still runs; only a failed Open
  // returns without it.
  int code = values.Write("AutoAdminLogon", std::to_string(flag));
  const std::pair<std::string_view, std::string_view> named[] = {
      {"DefaultUserName", userName},
      {"DefaultDomainName", domainName},
      {"DefaultPassword", password},
  };
  for (const auto& [name, value] : named) {
    if (code != 0) break;
    // This test comes before the blank is turned into an empty text, which keeps "leave it" and
    // "empty it" apart.
    if (value.empty()) continue;
    code = values.Write(name, value == " " ? std::string_view() : value);
  }
  values.Close();
  return code;
}

}  // namespace k5
