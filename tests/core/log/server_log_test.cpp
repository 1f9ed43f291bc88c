#include "core/log/server_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fake_clock.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

class ServerLogTest : public ::testing::Test {
 protected:
  ServerLogTest() : log(clock) {
    dataPath = home.root() + "/$Data/";
    std::filesystem::create_directories(dataPath);
    log.SetDataPath(dataPath);
  }

  test::TempHome home;
  test::FakeClock clock;
  ServerLogFile log;
  std::string dataPath;
};

TEST_F(ServerLogTest, EntriesMatchTheGoldenLog) {
  EXPECT_TRUE(log.ServerLog("Error occurred while creating folder!\n\nPath: /q/x\n\nNo such file"));
  clock.now = clock.now.AddSeconds(1);
  EXPECT_TRUE(log.ServerLog(""));
  EXPECT_EQ(test::ReadFileBytes(dataPath + "SrvLog.txt"),
            test::ReadFileBytes(test::FixturePath("log/two_entries.txt")));
}

TEST_F(ServerLogTest, OnlyTheHeaderIsUpperCased) {
  ASSERT_TRUE(log.ServerLog("mixed Case message"));
  const std::string text = test::ReadFileBytes(dataPath + "SrvLog.txt");
  EXPECT_EQ(text.rfind("\r\nLOG ENTRY - TIME: ", 0), 0u);
  EXPECT_NE(text.find("\r\nmixed Case message\r\n"), std::string::npos);
}

TEST_F(ServerLogTest, AMissingDataFolderGivesFalse) {
  ServerLogFile lost(clock);
  lost.SetDataPath(home.root() + "/nowhere/");
  EXPECT_FALSE(lost.ServerLog("x"));
  EXPECT_FALSE(std::filesystem::exists(home.root() + "/nowhere"));
}

// What start-up logs before it knows the data folder reaches the log once it does, in order
// and with the times it was logged at.
TEST_F(ServerLogTest, EntriesFromBeforeTheFolderIsKnownAreWrittenThenInOrder) {
  ServerLogFile early(clock);
  EXPECT_TRUE(early.ServerLog("Error occurred while creating folder!\n\nPath: /q/x\n\nNo such file"));
  clock.now = clock.now.AddSeconds(1);
  EXPECT_TRUE(early.ServerLog(""));
  clock.now = clock.now.AddSeconds(5);
  const std::string laterData = home.root() + "/later/";
  std::filesystem::create_directories(laterData);
  early.SetDataPath(laterData);
  EXPECT_EQ(test::ReadFileBytes(laterData + "SrvLog.txt"),
            test::ReadFileBytes(test::FixturePath("log/two_entries.txt")));
  // Written once: the folder set again adds nothing, and a later entry follows them.
  early.SetDataPath(laterData);
  EXPECT_TRUE(early.ServerLog("after"));
  const std::string rule(47, '-');
  EXPECT_EQ(test::ReadFileBytes(laterData + "SrvLog.txt"),
            test::ReadFileBytes(test::FixturePath("log/two_entries.txt")) +
                "\r\nLOG ENTRY - TIME: 2026-03-05 19:08:15\r\n" + rule + "\r\nafter\r\n" + rule +
                "\r\n");
}

// A start that ends before it knows the data folder leaves its entries on standard error,
// never in a file of some folder it guessed.
TEST_F(ServerLogTest, EntriesThatFoundNoFolderGoToStandardError) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(home.root());
  ::testing::internal::CaptureStderr();
  {
    ServerLogFile early(clock);
    EXPECT_TRUE(early.ServerLog("Error occurred while doing directory check!"));
    // A folder that is not there keeps them too.
    early.SetDataPath(home.root() + "/nowhere/");
  }
  const std::string output = ::testing::internal::GetCapturedStderr();
  std::filesystem::current_path(cwd);
  EXPECT_NE(output.find("\r\nLOG ENTRY - TIME: 2026-03-05 19:08:09\r\n"), std::string::npos);
  EXPECT_NE(output.find("\r\nError occurred while doing directory check!\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home.root() + "/SrvLog.txt"));
  EXPECT_FALSE(std::filesystem::exists(home.root() + "/nowhere"));
}

}  // namespace
}  // namespace k5
