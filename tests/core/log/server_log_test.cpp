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
  ServerLogFile unset(clock);
  EXPECT_FALSE(unset.ServerLog("x"));
  EXPECT_FALSE(std::filesystem::exists(home.root() + "/nowhere"));
}

}  // namespace
}  // namespace k5
