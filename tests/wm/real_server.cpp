#include "tests/wm/real_server.h"

#include <signal.h>

#include <QDBusMessage>
#include <atomic>
#include <filesystem>

#include "platform/ini_settings_store.h"
#include "tests/support/file_text.h"
#include "tests/wm/x_screen.h"

namespace k5::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QString NewConnectionName() {
  static std::atomic<int> count = 0;
  return QStringLiteral("k5-wm-client-%1").arg(++count);
}

}  // namespace

RealServerTest::RealServerTest()
    : queue(home.root() + "/queue/"),
      connectionName_(NewConnectionName()),
      connection_(
          QDBusConnection::connectToBus(QString::fromStdString(bus.address()), connectionName_)) {
  fs::create_directories(queue);
  fs::create_directories(fs::path(home.settingsFile()).parent_path());
  WriteFileBytes(home.settingsFile(), "[ServerSettings]\nServPath=" + queue + "\n");
}

RealServerTest::~RealServerTest() { QDBusConnection::disconnectFromBus(connectionName_); }

void RealServerTest::SetUp() {
  if (!OnXScreen()) GTEST_SKIP() << "needs the X screen of scripts/test's window-manager stage";
  for (const char* program : {"K5Serv", "VIDOZA"}) {
    ASSERT_TRUE(fs::exists(BuiltProgram(program))) << program << " is not built";
  }
  ASSERT_TRUE(connection_.isConnected()) << "no connection to the private bus";
}

std::unique_ptr<ChildProcess> RealServerTest::Start() const {
  // The server gets this process's X screen and platform with the environment.
  return std::make_unique<ChildProcess>(BuiltProgram("K5Serv"), std::vector<std::string>{});
}

bool RealServerTest::Serving(std::chrono::milliseconds timeout) const {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("com.brennmor.KeldromaServer"),
      QStringLiteral("/com/brennmor/KeldromaServer/ServerTask"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QStringLiteral("com.brennmor.KeldromaServer.ServerTask")
       << QStringLiteral("QueueLocation");
  return connection_.call(call, QDBus::Block, static_cast<int>(timeout.count())).type() ==
         QDBusMessage::ReplyMessage;
}

bool RealServerTest::WaitUntilServing(ChildProcess& server) const {
  return WaitFor([&] { return !server.Running() || Serving(); }, 120s) && server.Running();
}

void RealServerTest::Stop(ChildProcess& server) const {
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitFor(60s), 0) << server.Output();
}

std::string RealServerTest::Setting(std::string_view section, std::string_view name) const {
  return platform::IniSettingsStore(home.settingsFile()).GetRegSetting(section, name, "<none>");
}

}  // namespace k5::test
