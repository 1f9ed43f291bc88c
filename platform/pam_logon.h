#pragma once

#include <string>
#include <string_view>

#include "platform/logon_service.h"

namespace k5::platform {

// The PAM service the server checks under. Without a file of that name in the PAM
// configuration, PAM itself uses its "other" entry (on Debian the common-auth and
// common-account stacks), so no set-up is needed on an ordinary system.
inline constexpr std::string_view kPamServiceName = "keldroma-server";

// Checks the password of the account this process runs as through PAM: authentication,
// then the account's own rules (expired, locked). Each check has a PAM handle of its own;
// checks may come from any thread, one at a time.
class PamLogonService final : public LogonService {
 public:
  explicit PamLogonService(std::string_view serviceName = kPamServiceName);

  std::string AccountName() const override;
  // An empty password, or one holding a zero byte, is Denied without asking PAM. The only
  // copy made is the one handed to PAM, which PAM wipes and frees.
  LogonAnswer CheckPassword(std::string_view user, std::string_view password) override;

 private:
  std::string serviceName_;
};

}  // namespace k5::platform
