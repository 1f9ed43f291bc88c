/*
 * Checks how a user name is split at its "@" and how a logon is answered from user, password and
 * domain. ValidateLogon gets a fake logon service that notes each user it is asked about, so a
 * test sees both the answer and whether a password check took place at all. The table cases expect
 * an untouched log; a check that fails or throws has to end as "Denied" with its reason logged.
 */
#include "intake/logon_rule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log/server_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view kRightPassword = "Cor-rect 1";

// The server's account "k5srv" with one right password; a check can be made to fail or throw.
class FakeLogonService final : public LogonService {
 public:
  std::string AccountName() const override { return "k5srv"; }
  LogonAnswer CheckPassword(std::string_view user, std::string_view password) override {
    // Noted before the failure branches, so a check that throws still counts as asked.
    asked.emplace_back(user);
    if (throws) throw std::runtime_error("no logon service");
    if (failure) return {LogonResult::kError, *failure};
    const bool right = user == "k5srv" && password == kRightPassword;
    return {right ? LogonResult::kGranted : LogonResult::kDenied, ""};
  }

  std::vector<std::string> asked;
  std::optional<std::string> failure;
  bool throws = false;
};

TEST(SplitUserAtDomainTest, SplitsAtTheFirstAtSign) {
  struct SplitCase {
    std::string name;
    std::string result;
    std::string userPart;
  };
  const std::vector<SplitCase> cases = {
      {"ann@corp.example", "corp", "ann"},
      {"ann@corp", "corp", "ann"},
      {"@corp.example.org", "corp", ""},
      {"a@b@c.d", "b@c", "a"},
      {"ann@", "", "ann"},
      // No "@": the name itself, the user part untouched.
      {"ann.example", "ann.example", "untouched"},
  };
  for (const SplitCase& c : cases) {
    // The start value tells a user part set to empty, as for "@corp.example.org", from one that
    // was not written.
    std::string userPart = "untouched";
    EXPECT_EQ(SplitUserAtDomain(c.name, userPart), c.result) << c.name;
    EXPECT_EQ(userPart, c.userPart) << c.name;
  }
}

struct LogonCase {
  std::string name;
  std::string username;
  std::string_view password;
  std::string domain;
  std::string_view answer;
  bool checked;  // the logon service was asked
};

// GoogleTest finds this function by the argument's type and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const LogonCase& c, std::ostream* out) { *out << c.name; }

class ValidateLogonTest : public ::testing::TestWithParam<LogonCase> {
 protected:
  ValidateLogonTest() { log.SetDataPath(home.root() + "/"); }
  std::string LogText() const { return test::ReadFileBytes(log.FilePath()); }

  test::TempHome home;
  test::FakeClock clock;
  ServerLogFile log{clock};
  FakeLogonService service;
};

TEST_P(ValidateLogonTest, AnswersByUserAndPassword) {
  const LogonCase& c = GetParam();

  // The fourth argument is the same text in each case, so no expected answer rests on it.
  EXPECT_EQ(ValidateLogon(c.username, c.password, c.domain, "ignored", service, log), c.answer);

  // The service must be asked once and about its own account name, although the client sent a
  // spelling of "$HOSTPRINC$".
  EXPECT_EQ(service.asked,
            c.checked ? std::vector<std::string>{"k5srv"} : std::vector<std::string>{});
  EXPECT_THAT(LogText(), IsEmpty());
}

// The "@" part is dropped when the domain is empty: "$hostprinc$@corp.example" is granted. With
// "CORP" given, "$HOSTPRINC$@corp" is compared whole and turned down without a check. The
// account's real name, "k5srv", is turned down as well, even with the right password.
INSTANTIATE_TEST_SUITE_P(
    Rule, ValidateLogonTest,
    ::testing::Values(
        LogonCase{"PseudoUserRightPassword", "$hostprinc$", kRightPassword, "$ADS$", "Granted",
                  true},
        LogonCase{"PseudoUserWrongPassword", "$HostPrinc$", "wrong", "$ADS$", "Denied", true},
        LogonCase{"PseudoUserLocals", "$HOSTPRINC$", kRightPassword, "$locals$", "Granted", true},
        LogonCase{"PseudoUserRealDomain", "$HOSTPRINC$", kRightPassword, "CORP", "Granted", true},
        LogonCase{"PseudoUserAtDomain", "$hostprinc$@corp.example", kRightPassword, "", "Granted",
                  true},
        LogonCase{"AtDomainBesidesDomain", "$HOSTPRINC$@corp", kRightPassword, "CORP",
                  kLogonOnlyCurrentUser, false},
        LogonCase{"RealUserAtDomain", "ann@corp.example", kRightPassword, "", kLogonOnlyCurrentUser,
                  false},
        LogonCase{"RealUser", "k5srv", kRightPassword, "$ADS$", kLogonOnlyCurrentUser, false}),
    [](const ::testing::TestParamInfo<LogonCase>& param) { return param.param.name; });

TEST_F(ValidateLogonTest, FailedCheckIsDeniedAndLoggedWithoutThePassword) {
  service.failure = "Authentication service cannot retrieve authentication info";
  EXPECT_EQ(ValidateLogon("$HOSTPRINC$", kRightPassword, "", "", service, log), "Denied");
  service.failure.reset();
  // The fake throws before it looks at failure, so this second logon takes the exception path and
  // must give the same answer.
  service.throws = true;
  EXPECT_EQ(ValidateLogon("$HOSTPRINC$", kRightPassword, "", "", service, log), "Denied");

  // Both logons write to the same log, so one reading has to hold both entries, each with its own
  // reason.
  const std::string logged = LogText();
  EXPECT_THAT(logged, HasSubstr(test::QueueFixture::LogEntry(
                          "Unknown Error Occurred On Logon Procedure.\n\n"
                          "Authentication service cannot retrieve authentication info")));
  EXPECT_THAT(logged, HasSubstr(test::QueueFixture::LogEntry(
                          "Unknown Error Occurred On Logon Procedure.\n\nno logon service")));
  EXPECT_THAT(logged, Not(HasSubstr(std::string(kRightPassword))));
}

}  // namespace
}  // namespace k5
