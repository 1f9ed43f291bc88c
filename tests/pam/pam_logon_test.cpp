#include "platform/pam_logon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/pam/library_leak_scope.h"
#include "tests/pam/pam_stack.h"

namespace k5::platform {
namespace {

using test::kBrokenService;
using test::kRefusingService;
using test::kStackPassword;
using ::testing::HasSubstr;

TEST(PamLogonService, AnswersFromTheStack) {
  const std::string account = PamLogonService().AccountName();
  ASSERT_FALSE(account.empty());
  const std::string password(kStackPassword);
  struct Case {
    const char* what;
    std::string_view service;
    std::string user;
    std::string password;
    LogonResult result;
    // Part of the message; the message is empty when this is.
    std::string messagePart;
    // Linux-PAM loses its module list when pam_start fails.
    bool pamLeaks = false;
  };
  const std::vector<Case> cases = {
      {"the right password", kPamServiceName, account, password, LogonResult::kGranted, ""},
      {"a wrong password", kPamServiceName, account, "Secret", LogonResult::kDenied, ""},
      {"the right password then a zero byte", kPamServiceName, account,
       password + std::string(1, '\0') + "tail", LogonResult::kDenied, ""},
      {"account rules that refuse", kRefusingService, account, password, LogonResult::kDenied, ""},
      // The broken stack shows that PAM is not asked: asking it would give an error.
      {"another user", kBrokenService, account + "-other", password, LogonResult::kDenied, ""},
      {"an empty password", kBrokenService, account, "", LogonResult::kDenied, ""},
      {"a missing module", kBrokenService, account, password, LogonResult::kError,
       "\"keldroma-broken\" failed: Module is unknown"},
      // Under pam_wrapper there is no "other" service to fall back on.
      {"no service file", "keldroma-absent", account, password, LogonResult::kError,
       "\"keldroma-absent\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PamLogonService service(c.service);
    std::optional<test::LibraryLeakScope> pamLeaks;
    if (c.pamLeaks) pamLeaks.emplace();
    const LogonAnswer answer = service.CheckPassword(c.user, c.password);
    pamLeaks.reset();
    EXPECT_EQ(answer.result, c.result);
    if (c.messagePart.empty()) {
      EXPECT_EQ(answer.message, "");
    } else {
      EXPECT_THAT(answer.message, HasSubstr(c.messagePart));
    }
  }
}

}  // namespace
}  // namespace k5::platform
