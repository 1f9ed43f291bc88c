/*
 * Drives RunStartupChecks with settings in memory, a fake platform that logs calls and a fake view
 * that collects messages. Start-up asks for the OS version, checks for another instance and writes
 * a setting before it turns to the logon values and the autostart entry. A stop at an early step
 * must leave the later ones undone, which the tests read from the call log, the settings write
 * count and the number of opens.
 */
#include "core/startup/process_startup.h"

#include <gtest/gtest.h>

#include "core/startup/settings_keys.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/fake_logon_values.h"
#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

// Puts the version, instance and autostart calls into one list in the order they come. logonValues
// and ProgramFolder are not logged, so the exact list comparisons do not see them; use of the
// logon values shows in logon.opens instead.
class FakePlatform final : public StartupPlatform {
 public:
  InstanceCheck ActivatePreviousInstance() override {
    calls.push_back("instance");
    return instance;
  }
  uint8_t GetOSVersionCode() override {
    calls.push_back("os");
    return 7;
  }
  LogonValues& logonValues() override { return logon; }
  int WriteAutostartEntry(std::string_view programPath) override {
    calls.push_back("autostart write " + std::string(programPath));
    return 0;
  }
  int DeleteAutostartEntry() override {
    calls.push_back("autostart delete");
    // A non-zero result, yet start-up is still expected to go on and become the server.
    return 2;
  }
  std::string ProgramFolder() override { return "/opt/keldroma"; }

  InstanceCheck instance = InstanceCheck::kFirst;
  test::FakeLogonValues logon;
  std::vector<std::string> calls;
};

class ProcessStartup : public ::testing::Test {
 protected:
  StartupResult Run(std::string_view arguments) {
    return RunStartupChecks(arguments, settings, platform, view);
  }

  test::MemorySettingsStore settings;
  FakePlatform platform;
  test::FakeConsoleView view;
};

TEST_F(ProcessStartup, OrdinaryStartBecomesTheServer) {
  const StartupResult result = Run("");
  EXPECT_TRUE(result.becomeServer);
  EXPECT_EQ(result.osVersionCode, 7);
  EXPECT_EQ(result.programFolder, "/opt/keldroma");
  EXPECT_EQ(result.helpFile, "/opt/keldroma/K5SERVER.HLP");
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"os", "instance", "autostart delete"}));
  EXPECT_EQ(ReadSetting(settings, setting::kTVal), "2");
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(ProcessStartup, SettingsDecideLogonValuesAutostartAndLogonStarts) {
  struct Case {
    const char* arguments;
    const char* startServ;  // nullptr: missing
    const char* logonEn;
    bool becomeServer;
    const char* autostartCall;
    const char* autoAdminLogon;
    size_t logonWrites;
  };
  // When the whole text is LOGON in any case, start-up goes on only with StartServ "1". "LOGON "
  // with its trailing space is an ordinary start and becomes the server even with StartServ "0".
  // LogonEn "1" gives one write, the flag alone; the other values give four, the flag and the
  // three names.
  const Case cases[] = {
      {"", nullptr, nullptr, true, "autostart delete", "0", 4},
      {"logon", "0", "0", false, "autostart delete", "0", 4},
      {"LOGON", nullptr, nullptr, false, "autostart delete", "0", 4},
      {"logon", "1", "0", true, "autostart write /opt/keldroma/K5Serv", "0", 4},
      {"LOGON ", "0", "0", true, "autostart delete", "0", 4},
      {"", "1", "1", true, "autostart write /opt/keldroma/K5Serv", "1", 1},
      {"LOGON", "2", "2", false, "autostart delete", "0", 4},
      {"LOGON", "one", "yes", false, "autostart delete", "0", 4},  // hand edits act as missing
  };
  for (const Case& c : cases) {
    // Each case gets fresh fakes, as the fixture's own would carry settings and logged calls into
    // the next one.
    test::MemorySettingsStore store;
    FakePlatform fake;
    test::FakeConsoleView boxes;
    if (c.startServ) store.Set("ServerSettings", "StartServ", c.startServ);
    if (c.logonEn) store.Set("ServerSettings", "LogonEn", c.logonEn);
    const StartupResult result = RunStartupChecks(c.arguments, store, fake, boxes);
    SCOPED_TRACE(std::string("arguments \"") + c.arguments + "\"");
    EXPECT_EQ(result.becomeServer, c.becomeServer);
    // Stops the test here when calls are missing, because the next line reads the third one by
    // index.
    ASSERT_EQ(fake.calls.size(), 3u);
    EXPECT_EQ(fake.calls[2], c.autostartCall);
    EXPECT_EQ(fake.logon.values["AutoAdminLogon"], c.autoAdminLogon);
    EXPECT_EQ(fake.logon.writes.size(), c.logonWrites);
    EXPECT_TRUE(boxes.messages.empty());
  }
}

TEST_F(ProcessStartup, AnotherInstanceEndsStartUpBeforeAnySettingIsTouched) {
  platform.instance = StartupPlatform::InstanceCheck::kOtherActivated;
  EXPECT_FALSE(Run("").becomeServer);
  EXPECT_EQ(settings.writeCount(), 0);
  EXPECT_EQ(platform.logon.opens, 0);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"os", "instance"}));
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(ProcessStartup, NoSessionBusIsACriticalStop) {
  platform.instance = StartupPlatform::InstanceCheck::kNoBus;
  EXPECT_FALSE(Run("").becomeServer);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::kCritical);
  EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(ProcessStartup, UnwritableSettingsStopWithTheCriticalMessage) {
  settings.FailWritesWith(13);
  EXPECT_FALSE(Run("").becomeServer);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text,
            "Keldroma Server cannot write to registry. It is possible you don't have "
            "sufficient security permissions.");
  EXPECT_EQ(view.messages[0].icon, MessageIcon::kCritical);
  EXPECT_EQ(view.messages[0].title, "Keldroma Rovavudu Vidire");
  EXPECT_EQ(platform.logon.opens, 0);
  // The two calls are the version and the instance check, so the autostart entry is not reached
  // once the settings write fails.
  EXPECT_EQ(platform.calls.size(), 2u);
}

TEST_F(ProcessStartup, FailedLogonValuesDoNotStopStartUp) {
  // A failed open here neither stops the start nor shows a message, unlike the failed settings
  // write above.
  platform.logon.openCode = 95;
  EXPECT_TRUE(Run("").becomeServer);
  EXPECT_TRUE(view.messages.empty());
}

}  // namespace
}  // namespace k5
