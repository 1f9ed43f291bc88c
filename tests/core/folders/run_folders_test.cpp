/*
 * Checks EnsureTaskFolders, which takes a task's row, makes its folders level by level and puts
 * the report, the marker ACTIVE.ACT and the info file into the run folder, and DeleteActiveMarker,
 * which takes the marker away again. The names and the stored run folder are checked before
 * anything is created, so a refused task leaves only a log entry. Tests write rows directly into
 * the lists, call the function and then compare the files on disk and the log text.
 */
#include "core/folders/run_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/folders/active_marker.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every path below the folder, links not followed.
std::set<std::string> Tree(const std::string& folder) {
  // Holds paths only, so two trees compare equal even if the content of a file has changed.
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.insert(entry.path().string());
  }
  return paths;
}

// A waiting task DOM/ann/Backup/000042 in a queue folder that exists with its $Data.
class RunFoldersTest : public test::QueueFixture {
 protected:
  // Adds only the row; the folders from DOM down do not exist until a test makes them.
  RunFoldersTest() { AddTask("DOM", "ann", "Backup", "Report", "000042"); }

  // A row as intake makes it, its run folder joined from the names without any check.
  std::string AddTask(const std::string& domain, const std::string& user, const std::string& name,
                      const std::string& report, const std::string& id) {
    const std::string key = id + "-" + name;
    // The run folder is joined from the same raw names as the other fields. A bad name therefore
    // agrees with its stored path, and the refusal has to come from the check of the name and not
    // from comparing the two paths.
    QueueFixture::AddTask(
        key, name,
        {
            {field::kDomain, domain},
            {field::kUserName, user},
            {field::kJobReport, report},
            {field::kID, id},
            {field::kRF, paths.QueuePath + domain + "/" + user + "/" + name + "/" + id},
            {field::kStatus, "Waiting"},
            {field::kCurStep, "0000"},
            {field::kAllSteps, "0001"},
            {field::kCurRepeat, "0"},
            {field::kSchTime, "2026-03-05 08:00:00"},
            {field::kAllR, "0001"},
            {field::kPeakMem, "000000000"},
            {field::kIO, "00000000000000"},
            {field::kTCPU, "0:00:00:00:000"},
            {field::kUnits, "000000000"},
        });
    return key;
  }

  // Has to match the key AddTask builds from the ID and the name; runFolder likewise repeats the
  // path stored in the row.
  const std::string taskKey = "000042-Backup";
  const std::string runFolder = home.root() + "/queue/DOM/ann/Backup/000042";
};

TEST_F(RunFoldersTest, MakesTheLevelsTheFirstReportBlockTheMarkerAndTheInfoFile) {
  ASSERT_TRUE(EnsureTaskFolders(context, paths, taskKey));
  for (const std::string level :
       {"/DOM", "/DOM/ann", "/DOM/ann/Backup", "/DOM/ann/Backup/000042"}) {
    const std::string folder = home.root() + "/queue" + level;
    // Each level is open to its owner alone, not just the run folder at the end.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << level;
    EXPECT_TRUE(fs::exists(folder + "/Keldroma.ctf")) << level;
  }
  // Compared byte for byte with a stored report, so changes to the row in the constructor or to
  // the report's layout show up here.
  EXPECT_EQ(test::ReadFileBytes(runFolder + "/Report.txt"),
            test::ReadFileBytes(test::FixturePath("reports/task_waiting.txt")));
  EXPECT_EQ(test::ReadFileBytes(runFolder + "/ACTIVE.ACT"), "Active Task\r\n");
  EXPECT_THAT(test::ReadFileBytes(runFolder + "/Info.v4i"),
              HasSubstr("Task Status.........: Waiting\r\n"));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(RunFoldersTest, ASecondCallKeepsTheReportAndTheMarker) {
  ASSERT_TRUE(EnsureTaskFolders(context, paths, taskKey));
  // Other content than the usual marker text, so that writing the marker again would be noticed.
  test::WriteFileBytes(runFolder + "/ACTIVE.ACT", "kept");
  // The row and the clock both change between the calls. The report must still hold the bytes of
  // the first call, while the info file has to show the new status.
  lists.WIN(kTaskStore, taskKey, field::kStatus, "Ready");
  clock.now = clock.now.AddSeconds(60);
  ASSERT_TRUE(EnsureTaskFolders(context, paths, taskKey));
  EXPECT_EQ(test::ReadFileBytes(runFolder + "/Report.txt"),
            test::ReadFileBytes(test::FixturePath("reports/task_waiting.txt")));
  EXPECT_EQ(test::ReadFileBytes(runFolder + "/ACTIVE.ACT"), "kept");
  // The info file follows the task.
  EXPECT_THAT(test::ReadFileBytes(runFolder + "/Info.v4i"),
              HasSubstr("Task Status.........: Ready\r\n"));
}

TEST_F(RunFoldersTest, AFailingLevelIsLoggedAndTheLevelsBelowAreStillTried) {
  // A file where the user's folder belongs: that level and the ones below cannot be made.
  fs::create_directory(home.root() + "/queue/DOM");
  test::WriteFileBytes(home.root() + "/queue/DOM/ann", "in the way");
  // The call goes on after the failure at ann, so the log also names the run folder two levels
  // below, and ends with one entry for the whole check.
  EXPECT_FALSE(EnsureTaskFolders(context, paths, taskKey));
  const std::string logText = LogText();
  EXPECT_THAT(logText, HasSubstr("Error occurred while creating folder!\n\nPath: " + home.root() +
                                 "/queue/DOM/ann\n\nNot a directory"));
  EXPECT_THAT(logText, HasSubstr("Error occurred while creating folder!\n\nPath: " + runFolder));
  EXPECT_THAT(logText, HasSubstr(LogEntry("Error occurred while checking the task's folders!\n"
                                          "Not a directory")));
}

TEST_F(RunFoldersTest, HostileNamesAreRefusedBeforeAnythingIsWritten) {
  struct Field {
    std::string_view key;
    std::string what;
  };
  const std::vector<Field> fields = {
      {field::kDomain, "domain name"},    {field::kUserName, "user name"},
      {field::kJobName, "task name"},     {field::kID, "task ID"},
      {field::kJobReport, "report name"},
  };
  // The second text is the name as the log shows it: a control character becomes a question mark,
  // so it cannot disturb the log. The other names appear unchanged, even the one of 300
  // characters.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"", ""},       {".", "."},        {"..", ".."},
      {"a/b", "a/b"}, {"a\x01z", "a?z"}, {std::string(300, 'n'), std::string(300, 'n')},
  };
  fs::create_directories(home.root() + "/outside");
  // Taken after /outside is made, so that folder is part of the expected state.
  const std::set<std::string> before = Tree(home.root());
  int number = 100;
  for (const Field& f : fields) {
    for (const auto& [name, shown] : names) {
      // Starts from valid parts and replaces one of them below, so a refusal points to that field.
      // The rising number keeps the keys apart: 5 fields with 6 names use 100 to 129, and only
      // rows with a bad ID lose it.
      std::vector<std::string> parts = {"DOM", "ann", "Backup", "Report", std::to_string(number++)};
      // The index follows the order of AddTask's parameters; the ID is the case left over, at 4.
      const size_t at = f.key == field::kDomain      ? 0
                        : f.key == field::kUserName  ? 1
                        : f.key == field::kJobName   ? 2
                        : f.key == field::kJobReport ? 3
                                                     : 4;
      parts[at] = name;
      const std::string key = AddTask(parts[0], parts[1], parts[2], parts[3], parts[4]);
      EXPECT_FALSE(EnsureTaskFolders(context, paths, key)) << f.what << " " << shown;
      // The log grows over the loops, but field and name together occur in just one combination,
      // so an earlier entry cannot satisfy this check.
      EXPECT_THAT(LogText(),
                  HasSubstr(LogEntry("Error occurred while checking the task's folders!\n"
                                     "The " +
                                     f.what + " \"" + shown + "\" cannot be part of a path.")))
          << f.what << " " << shown;
    }
  }
  std::set<std::string> after = Tree(home.root());
  // The log is the one file the refusals may create.
  after.erase(paths.DataPath + "SrvLog.txt");
  EXPECT_EQ(after, before);
}

TEST_F(RunFoldersTest, AStoredRunFolderThatIsNotTheTasksOwnIsRefused) {
  const std::string elsewhere = home.root() + "/outside/000042";
  // The names in the row stay valid, so the refusal comes only from the stored path differing from
  // the path joined from them.
  lists.WIN(kTaskStore, taskKey, field::kRF, elsewhere);
  EXPECT_FALSE(EnsureTaskFolders(context, paths, taskKey));
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while checking the task's folders!\n"
                                            "The run folder \"" +
                                            elsewhere + "\" is not the task's folder \"" +
                                            runFolder + "\".")));
  // Neither the stored folder nor the task's own was begun, so the comparison comes before the
  // first level is made.
  EXPECT_FALSE(fs::exists(home.root() + "/outside"));
  EXPECT_FALSE(fs::exists(home.root() + "/queue/DOM"));
}

TEST_F(RunFoldersTest, AMissingTaskIsLogged) {
  // No row has this key, so the names cannot be read and the reason in the log is the failed
  // lookup.
  EXPECT_FALSE(EnsureTaskFolders(context, paths, "000001-Gone"));
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while checking the task's folders!\n"
                                            "Element not found")));
}

TEST_F(RunFoldersTest, DeleteActiveMarkerRemovesTheMarkerOnce) {
  ASSERT_TRUE(EnsureTaskFolders(context, paths, taskKey));
  // No paths are passed in: the run folder is taken from the task's row. Only the marker goes, the
  // report stays.
  EXPECT_TRUE(DeleteActiveMarker(lists, log, taskKey));
  EXPECT_FALSE(fs::exists(runFolder + "/ACTIVE.ACT"));
  EXPECT_TRUE(fs::exists(runFolder + "/Report.txt"));
  EXPECT_THAT(LogText(), IsEmpty());

  // A marker that is already gone counts as a failure, so a caller that may delete twice has to
  // expect false and a log entry.
  EXPECT_FALSE(DeleteActiveMarker(lists, log, taskKey));
  EXPECT_EQ(LogText().substr(LogText().find(kLogRule)),
            LogEntry("Error occurred while deleting \"" + runFolder +
                     "/ACTIVE.ACT\"!\r\nNo such file or directory"));
}

TEST_F(RunFoldersTest, DeleteActiveMarkerOfATaskWithoutRunFolderIsLogged) {
  // With an empty run folder the joined path would be /ACTIVE.ACT, at the root of the file system,
  // so the call gives up before deleting and logs that path.
  lists.WIN(kTaskStore, taskKey, field::kRF, "");
  EXPECT_FALSE(DeleteActiveMarker(lists, log, taskKey));
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while deleting \"/ACTIVE.ACT\"!\r\n"
                                            "The task has no run folder.")));
  // Without a row no path is built, so the quotes in the log entry stay empty.
  EXPECT_FALSE(DeleteActiveMarker(lists, log, "000001-Gone"));
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while deleting \"\"!\r\n"
                                            "Element not found")));
}

}  // namespace
}  // namespace k5
