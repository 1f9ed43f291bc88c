#pragma once

#include <string_view>

namespace k5::test {

// The password pam_matrix accepts for the account the tests run as, under the server's
// own service name.
inline constexpr std::string_view kStackPassword = "secret";
// A service that accepts the password but whose account rules refuse the account.
inline constexpr std::string_view kRefusingService = "keldroma-elsewhere";
// A service whose modules are not there.
inline constexpr std::string_view kBrokenService = "keldroma-broken";

// Writes those services and their password file into a private folder, runs this program
// again with pam_wrapper preloaded over that folder, removes the folder and gives that run's
// exit status. pam_wrapper works only when it is in place before the program starts.
int RunUnderPamWrapper(char** argv);

}  // namespace k5::test
