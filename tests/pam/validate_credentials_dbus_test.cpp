/*
 * Checks the ValidateCredentials call from end to end: a client connection sends it over a private
 * session bus, the adaptor hands it to the server task, and a real PAM stack decides about the
 * password. PamServerOnBus owns both ends in one process and one thread, so the client has to run
 * the event loop while it waits. The tests compare the answer text the caller receives and what
 * the server's log holds afterwards. They need the environment that the program's first run
 * prepares for its second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/server.h"
#include "engine/queue_engine.h"
#include "intake/caller_identity.h"
#include "intake/logon_rule.h"
#include "intake/server_task.h"
#include "intake/server_task_adaptor.h"
#include "platform/pam_logon.h"
#include "tests/pam/pam_stack.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/private_bus.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/server_queue.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Two different names make Qt open two separate connections, so the call really crosses the bus.
// The destructor closes them by the same names.
constexpr const char* kServerConnection = "k5-pam-server";
constexpr const char* kClientConnection = "k5-pam-client";

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The server with its ServerTask object on a private session bus, checking passwords
// through the PAM stack under one service, and a client connection. The bus daemon tells
// who calls, as it does for the running server.
class PamServerOnBus final {
 public:
  explicit PamServerOnBus(std::string_view service) : logon_(service) {
    test::PlaceServerQueue(server_, home_.root());
    EXPECT_TRUE(adaptor_->Register(serverBus_));
  }
  // The adaptor goes first, while the connection it was registered on is still open. The
  // connections are then closed before the members are destroyed, so the bus they talk to is still
  // there.
  ~PamServerOnBus() {
    adaptor_.reset();
    QDBusConnection::disconnectFromBus(kClientConnection);
    QDBusConnection::disconnectFromBus(kServerConnection);
  }
  PamServerOnBus(const PamServerOnBus&) = delete;
  PamServerOnBus& operator=(const PamServerOnBus&) = delete;

  // The answer of the call, with the event loop served until the delayed reply is there.
  std::string ValidateCredentials(std::string_view username, std::string_view password,
                                  std::string_view domain) {
    // Addressed to the unique name of the server's connection, so the call does not depend on a
    // well-known name being owned on this bus.
    QDBusMessage call =
        QDBusMessage::createMethodCall(serverBus_.baseService(), ServerTaskAdaptor::kObjectPath,
                                       ServerTaskAdaptor::kInterface, "ValidateCredentials");
    call.setArguments({Q(username), Q(password), Q(domain), "S-1-5-21"});
    // The call must not block: the server answers from this same thread, and a blocking wait would
    // keep the reply from ever being made. The watcher's signal ends the loop below once the reply
    // is in.
    QDBusPendingCallWatcher watcher(clientBus_.asyncCall(call));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QDBusMessage reply = watcher.reply();
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // An error reply may carry other arguments or none. A missing one becomes an empty text here
    // instead of an access out of range, and the check above has already recorded the failure.
    return reply.arguments().value(0).toString().toStdString();
  }
  std::string LogText() { return test::ReadFileBytes(server_.log().FilePath()); }
  std::string AccountName() const { return logon_.AccountName(); }

 private:
  // The order of the members matters, as they are built from top to bottom and destroyed in
  // reverse. The bus must come before the connections that use its address, and the server,
  // engine, console and logon service before the task that takes them, with the adaptor last.
  test::TempHome home_;
  test::PrivateBus bus_;
  QDBusConnection serverBus_ = QDBusConnection::connectToBus(Q(bus_.address()), kServerConnection);
  QDBusConnection clientBus_ = QDBusConnection::connectToBus(Q(bus_.address()), kClientConnection);
  Server server_{std::make_unique<test::MemorySettingsStore>(), StartupResult{},
                 std::make_unique<test::ScriptedStepRunner>()};
  test::FakeConsoleView console_;
  QueueEngine engine_{server_, console_};
  platform::PamLogonService logon_;
  ServerTask task_{server_, engine_, console_, logon_, ServerTaskAdaptor::PostToEventLoop()};
  BusCallerIdentity identity_;
  std::unique_ptr<ServerTaskAdaptor> adaptor_ =
      std::make_unique<ServerTaskAdaptor>(task_, identity_, server_.log());
};

TEST(ValidateCredentialsOverPam, TheStackDecidesForTheServerAccountOnly) {
  PamServerOnBus served(platform::kPamServiceName);
  const std::string account = served.AccountName();
  ASSERT_FALSE(account.empty());
  const std::string password(test::kStackPassword);
  // One call and the answer text it must get.
  struct Case {
    const char* what;
    std::string username;
    std::string password;
    std::string domain;
    std::string_view answer;
  };
  // The pseudo name is accepted in any mix of case and with a domain after "@", so
  // "$HostPrinc$@corp.example" counts as "$HOSTPRINC$". The three values tried as separate domain
  // do not change the outcome. All cases share one server, so the log check at the end covers them
  // together.
  const std::vector<Case> cases = {
      {"the right password", "$HOSTPRINC$", password, "", kLogonGranted},
      {"small letters, no domain", "$hostprinc$", password, "$ADS$", kLogonGranted},
      {"user part of user@domain", "$HostPrinc$@corp.example", password, "", kLogonGranted},
      {"a wrong password", "$HOSTPRINC$", "Secret", "$LOCALS$", kLogonDenied},
      {"another user", account + "-other", password, "", kLogonOnlyCurrentUser},
      // The pseudo name is the one way to the account; a real name is never checked.
      {"the account's real name", account, password, "", kLogonOnlyCurrentUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(served.ValidateCredentials(c.username, c.password, c.domain), c.answer);
  }
  // Refusals are answers, not errors: nothing is logged.
  EXPECT_EQ(served.LogText(), "");
}

TEST(ValidateCredentialsOverPam, AStackThatCannotCheckGivesDeniedAndLogsWhy) {
  PamServerOnBus served(test::kBrokenService);
  const std::string password(test::kStackPassword);
  // Another user's answer needs no stack, so nothing goes wrong.
  EXPECT_EQ(served.ValidateCredentials("ann", password, ""), kLogonOnlyCurrentUser);
  EXPECT_EQ(served.LogText(), "");

  // The caller gets the same answer as for a wrong password. Only the log tells that the check
  // itself could not be made.
  EXPECT_EQ(served.ValidateCredentials("$HOSTPRINC$", password, ""), kLogonDenied);
  const std::string log = served.LogText();
  // Exactly one entry, with PAM's own reason.
  const std::string entry = test::QueueFixture::LogEntry(
      "Unknown Error Occurred On Logon Procedure.\n\nPAM authentication under the service "
      "\"keldroma-broken\" failed: Module is unknown");
  // Compares from the first rule line to the end of the file, so a second entry after the expected
  // one would fail the test too.
  const size_t first = log.find(test::QueueFixture::kLogRule);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.substr(first), entry);
  // The password was part of the failed call and must not end up in the log with the reason.
  EXPECT_THAT(log, Not(HasSubstr(password)));
}

}  // namespace
}  // namespace k5
