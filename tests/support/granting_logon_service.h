#pragma once

#include <string>
#include <string_view>

#include "platform/logon_service.h"

namespace k5::test {

// A logon service of the account "ann" that grants every password.
class GrantingLogonService final : public LogonService {
 public:
  std::string AccountName() const override { return "ann"; }
  LogonAnswer CheckPassword(std::string_view, std::string_view) override {
    return {LogonResult::kGranted, ""};
  }
};

}  // namespace k5::test
