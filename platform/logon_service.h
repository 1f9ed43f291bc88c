#pragma once

#include <string>
#include <string_view>

namespace k5 {

enum class LogonResult { kGranted, kDenied, kError };

// The outcome of a password check; `message` says why when the check itself failed.
struct LogonAnswer {
  LogonResult result = LogonResult::kError;
  std::string message;
};

// Verifies passwords for the one account the server runs as.
class LogonService {
 public:
  virtual ~LogonService() = default;

  // The name of the account whose password is checked; "" when it cannot be found.
  virtual std::string AccountName() const = 0;
  // Denied for any other user name. The password is not kept past the call.
  virtual LogonAnswer CheckPassword(std::string_view user, std::string_view password) = 0;
};

}  // namespace k5
