/*
 * Checks the two steps that prepare the queue folder. LoadQueuePath turns the ServPath setting
 * into paths.QueuePath, and CheckQueueFolders makes the folders below that path, then reads the
 * setting again and writes it to the QPath file. The second step relies on QueuePath being set
 * beforehand, so the tests assign it by hand and can let it differ from the setting. A failed
 * check returns false, shows one message and logs the same text.
 */
#include "core/folders/queue_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/files/queue_paths.h"
#include "core/startup/settings_keys.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The queue folder is left to the tests; the log lies outside it.
class QueueFolderTest : public test::QueueFixture {
 protected:
  QueueFolderTest() : QueueFixture("log/") {}

  void SetServPath(const std::string& value) {
    settings.Set(setting::kServPath.section, setting::kServPath.name, value);
  }

  const std::string queue = home.root() + "/queue";
};

TEST_F(QueueFolderTest, LoadQueuePathAlwaysEndsTheFolderWithASlash) {
  fs::create_directory(queue);
  struct Case {
    std::optional<std::string> servPath;
    std::string queuePath;
    bool result;
  };
  // A missing folder still yields its path with the slash, only the result is false. An empty
  // setting stays empty, since a slash added to it would name the root. "//." is the root too,
  // spelled so that comparing the text with "/" would miss it.
  const std::vector<Case> cases = {
      {queue, queue + "/", true},
      {queue + "/", queue + "/", true},
      {queue + "/missing", queue + "/missing/", false},
      {"", "", false},
      {std::nullopt, "", false},
      // The root, and a folder that is there only from where the server happens to start.
      {"/", "/", false},
      {"//.", "//./", false},
      {"queue", "queue/", false},
  };
  const auto cwd = fs::current_path();
  // Makes the relative "queue" exist, so it can only be refused for being relative.
  fs::current_path(home.root());
  for (const Case& c : cases) {
    test::MemorySettingsStore store;
    if (c.servPath) store.Set(setting::kServPath.section, setting::kServPath.name, *c.servPath);
    // Shows that the old path is replaced on failure too.
    paths.QueuePath = "stale/";
    EXPECT_EQ(LoadQueuePath(paths, store, console, log), c.result) << c.queuePath;
    EXPECT_EQ(paths.QueuePath, c.queuePath);
  }
  // The current folder belongs to the whole process, so later tests would otherwise start in this
  // temporary home.
  fs::current_path(cwd);
  EXPECT_THAT(console.messages, IsEmpty());
}

TEST_F(QueueFolderTest, CheckMakesTheQueueLayoutAndWritesQPath) {
  SetServPath(queue);
  paths.QueuePath = queue + "/";
  ASSERT_TRUE(CheckQueueFolders(paths, settings, console, log, clock));
  EXPECT_EQ(paths.ServPathSetting, queue);
  // The empty entry stands for the queue folder itself, which gets the same permissions and the
  // same file as its subfolders.
  for (const std::string folder : {"", "/$InQ", "/$JobQ", "/$JobR", "/$Data"}) {
    EXPECT_EQ(fs::status(queue + folder).permissions(), fs::perms::owner_all) << folder;
    EXPECT_TRUE(fs::exists(queue + folder + "/Keldroma.ctf")) << folder;
  }
  // QPath holds the setting as it was entered, not QueuePath with its added slash.
  EXPECT_EQ(test::ReadFileBytes(queue + "/$JobQ/QPath"), queue + "\r\n");

  // QPath is rewritten at every start.
  SetServPath(queue + "/");
  ASSERT_TRUE(CheckQueueFolders(paths, settings, console, log, clock));
  EXPECT_EQ(test::ReadFileBytes(queue + "/$JobQ/QPath"), queue + "/\r\n");
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(LogText(), IsEmpty());
}

// The folders can be made here, since QueuePath is valid; the check fails later, on the setting,
// and before QPath is written.
TEST_F(QueueFolderTest, AnEmptyServPathFailsWithTheDirectoryCheckMessage) {
  fs::create_directory(queue);
  paths.QueuePath = queue + "/";
  EXPECT_FALSE(CheckQueueFolders(paths, settings, console, log, clock));
  const std::string text = "Error occurred while doing directory check!\nPath: \"\"\n";
  // Stops the test if there is no message, because the lines below read the first element.
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text, text);
  EXPECT_EQ(console.messages[0].icon, MessageIcon::kCritical);
  EXPECT_EQ(console.messages[0].title, kAppTitle);
  // Compares from the first rule on, so whatever the log holds ahead of its first entry does not
  // matter.
  EXPECT_EQ(LogText().substr(LogText().find(kLogRule)), LogEntry(text));
  EXPECT_FALSE(fs::exists(queue + "/$JobQ/QPath"));
}

TEST_F(QueueFolderTest, AServPathThatIsNoFolderFails) {
  // QueuePath is good and only the setting names a folder that does not exist, so the setting is
  // tested on its own.
  SetServPath(queue + "/elsewhere");
  paths.QueuePath = queue + "/";
  EXPECT_FALSE(CheckQueueFolders(paths, settings, console, log, clock));
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text,
            "Error occurred while doing directory check!\nPath: \"" + queue + "/elsewhere\"\n");
  EXPECT_FALSE(fs::exists(queue + "/$JobQ/QPath"));
}

TEST_F(QueueFolderTest, AQueueFolderThatCannotBeMadeStopsAtTheFirstLevel) {
  SetServPath(queue);
  // The parent folder "none" does not exist, and it is not made along the way.
  paths.QueuePath = home.root() + "/none/queue/";
  paths.ServPathSetting = "from the dialog";
  EXPECT_FALSE(CheckQueueFolders(paths, settings, console, log, clock));
  EXPECT_FALSE(fs::exists(home.root() + "/none"));
  // The setting is read only after the folders stand.
  const std::string text =
      "Error occurred while doing directory check!\nPath: \"from the dialog\"\n";
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text, text);
  const std::string logText = LogText();
  const size_t creation =
      logText.find(LogEntry("Error occurred while creating folder!\n\nPath: " + home.root() +
                            "/none/queue\n\nNo such file or directory"));
  const size_t check = logText.find(LogEntry(text));
  ASSERT_NE(creation, std::string::npos);
  ASSERT_NE(check, std::string::npos);
  // The log gives the cause first and the failed check after it.
  EXPECT_LT(creation, check);
}

TEST_F(QueueFolderTest, ASubfolderThatCannotBeMadeFailsTheCheck) {
  fs::create_directory(queue);
  // A file with the folder's name blocks it. The check ends there, so $JobR and $Data are not
  // tried.
  test::WriteFileBytes(queue + "/$JobQ", "a file");
  SetServPath(queue);
  paths.QueuePath = queue + "/";
  EXPECT_FALSE(CheckQueueFolders(paths, settings, console, log, clock));
  EXPECT_THAT(LogText(), HasSubstr("Path: " + queue + "/$JobQ\n\nNot a directory"));
  EXPECT_FALSE(fs::exists(queue + "/$JobR"));
  EXPECT_FALSE(fs::exists(queue + "/$Data"));
  ASSERT_EQ(console.messages.size(), 1u);
}

}  // namespace
}  // namespace k5
