// Start-up of the real server program, each test with its own home and session bus.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBusName = "com.brennmor.KeldromaServer";

class ServerStartup : public ::testing::Test {
 protected:
  std::unique_ptr<test::ChildProcess> StartServer(std::vector<std::string> arguments = {}) {
    return std::make_unique<test::ChildProcess>(test::BuiltProgram("K5Serv"), arguments);
  }

  // Waits until the server owns the bus name, or it has ended.
  bool WaitUntilServing(test::ChildProcess& server) {
    // Up to 300 rounds with a 50 ms pause, so about 15 seconds plus the time of the bus queries.
    for (int i = 0; i < 300; ++i) {
      if (bus.HasOwner(kBusName)) return true;
      if (!server.Running()) return false;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Replaces the whole settings file. The folder is made first because a file stream does not
  // create one, and the text must bring its own line ends, as in "StartServ=0\n".
  void WriteSettings(const std::string& serverSettings) {
    std::filesystem::create_directories(std::filesystem::path(home.settingsFile()).parent_path());
    std::ofstream(home.settingsFile()) << "[ServerSettings]\n" << serverSettings;
  }

  std::string AutostartEntry() const {
    return home.configHome() + "/autostart/keldroma-server.desktop";
  }

  test::TempHome home;
  test::PrivateBus bus;
};

// Six starts: three spellings, each alone and between two other arguments, so neither letter case
// nor position may matter.
TEST_F(ServerStartup, RegisterSwitchEndsAtOnceAndTouchesNoSetting) {
  for (const char* switchText : {"/REGISTERCOM", "/registercom", "/RegisterCom"}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{switchText}, std::vector<std::string>{"x", switchText, "y"}}) {
      auto server = StartServer(arguments);
      EXPECT_EQ(server->WaitFor(30s), 0) << switchText << server->Output();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(home.configHome() + "/Brennmor"));
  EXPECT_FALSE(bus.HasOwner(kBusName));
}

TEST_F(ServerStartup, LogonStartWithStartServOffEndsQuietly) {
  WriteSettings("StartServ=0\n");
  std::filesystem::create_directories(home.configHome() + "/autostart");
  // An entry must exist beforehand, or its absence at the end would prove nothing.
  std::ofstream(AutostartEntry()) << "left from before\n";
  auto server = StartServer({"logon"});
  EXPECT_EQ(server->WaitFor(30s), 0) << server->Output();
  // The entry follows the setting before the process ends.
  EXPECT_FALSE(std::filesystem::exists(AutostartEntry()));
}

TEST_F(ServerStartup, LogonStartWithStartServOnStartsTheServer) {
  WriteSettings("StartServ=1\n");
  // Upper case here and lower case in the test before, so both spellings of the switch are
  // covered.
  auto server = StartServer({"LOGON"});
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  // The name is claimed first; the entry is written a moment later.
  const std::string execLine = "Exec=\"" + test::BuiltProgram("K5Serv") + "\" LOGON\n";
  std::string text;
  // Waits for the complete line and not just for the file, which could be read while half written.
  // The first look comes without a pause, and the last text read is kept for the failure message.
  for (int i = 0; i < 300 && text.find(execLine) == std::string::npos; ++i) {
    if (i > 0) std::this_thread::sleep_for(50ms);
    text = test::ReadFileBytes(AutostartEntry());
  }
  EXPECT_NE(text.find(execLine), std::string::npos) << text;
  server->Signal(SIGTERM);
  server->WaitFor(30s);
}

// The second start must leave the first running and still owning the name.
TEST_F(ServerStartup, ASecondStartHandsOverToTheFirstAndEnds) {
  auto first = StartServer();
  ASSERT_TRUE(WaitUntilServing(*first)) << first->Output();
  auto second = StartServer();
  EXPECT_EQ(second->WaitFor(30s), 0) << second->Output();
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(bus.HasOwner(kBusName));
  first->Signal(SIGTERM);
  first->WaitFor(30s);
}

TEST_F(ServerStartup, ASecondStartWhileTheFirstStillLoadsDoesNotStartASecondServer) {
  // Both start at once: exactly one holds the name, the other ends by itself.
  auto a = StartServer();
  auto b = StartServer();
  std::this_thread::sleep_for(100ms);
  // Goes on only while both run, so it stops as soon as one has ended, or after about 15 seconds.
  for (int i = 0; i < 300 && a->Running() && b->Running(); ++i) std::this_thread::sleep_for(50ms);
  const bool aEnded = !a->Running();
  const bool bEnded = !b->Running();
  // Two different values mean that exactly one has ended; the check fails when both have ended and
  // also when neither has.
  EXPECT_NE(aEnded, bEnded) << a->Output() << b->Output();
  test::ChildProcess& ended = aEnded ? *a : *b;
  // The process has already ended, so the short wait only fetches its exit code.
  EXPECT_EQ(ended.WaitFor(1s), 0);
  EXPECT_TRUE(bus.HasOwner(kBusName));
}

}  // namespace
}  // namespace k5
