/*
 * Checks PruneRunFolders against real folders in a temporary home. The number in the CLF setting
 * says how many of the newest run folders stay; older ones are deleted unless their task is still
 * queued or they hold an ACTIVE.ACT file. Each test sets up folders, file times and the setting,
 * prunes for one task and reads the directory back. Since age is taken from the folder's own write
 * time, and adding a file changes that time, the tests set times after filling a folder.
 */
#include "core/folders/prune_run_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/number_text.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The run folders of DOM/ann/Backup, pruned for the task 000099-Backup.
class PruneRunFoldersTest : public test::QueueFixture {
 protected:
  // The row of task 99 supplies the domain and user name that lead to nameFolder. It has no run
  // folder of its own here.
  PruneRunFoldersTest() {
    fs::create_directories(nameFolder);
    AddTask(99);
  }

  void AddTask(int number) {
    // The key has the same form as taskKey, so a row added for another number marks the run folder
    // of that number as queued.
    QueueFixture::AddTask(PadNumber(number, 6) + "-Backup", "Backup",
                          {{field::kDomain, "DOM"}, {field::kUserName, "ann"}});
  }

  // A run folder with a report, last written `age` before the start of the test.
  std::string MakeRun(const std::string& name, std::chrono::milliseconds age) {
    const std::string folder = nameFolder + "/" + name;
    fs::create_directory(folder);
    test::WriteFileBytes(folder + "/Report.txt", "report");
    // Has to follow the writing of the report, which would set the folder's time to now.
    fs::last_write_time(folder, start - age);
    return folder;
  }

  void SetClf(const std::string& value) {
    settings.Set(setting::kCLF.section, setting::kCLF.name, value);
  }

  std::vector<std::string> Remaining() const {
    // A directory is listed in no fixed order; the set sorts the names so that tests can compare
    // them as a sequence.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(nameFolder)) {
      names.insert(entry.path().filename().string());
    }
    return {names.begin(), names.end()};
  }

  const std::string nameFolder = home.root() + "/queue/DOM/ann/Backup";
  const std::string taskKey = "000099-Backup";
  // One common reference for the ages, so the distance between two runs does not depend on how
  // long the setup takes.
  const fs::file_time_type start = fs::file_time_type::clock::now();
};

std::string RunName(int number) { return PadNumber(number, 6); }

std::vector<std::string> Runs(std::initializer_list<int> numbers) {
  std::vector<std::string> names;
  for (const int number : numbers) names.push_back(RunName(number));
  return names;
}

// Protected runs take up places among the newest. With CLF 2 and runs 2 to 5 queued, 4 and 5 fill
// both places, so run 1 goes although it is the only unprotected one.
TEST_F(PruneRunFoldersTest, KeepsTheNewestRunsThatAreNotProtected) {
  struct Case {
    std::string name;
    std::optional<std::string> clf;
    int runs;
    std::vector<int> queued;  // runs that are still task rows
    std::vector<int> active;  // runs whose folder holds ACTIVE.ACT
    std::vector<std::string> remaining;
  };
  const std::vector<Case> cases = {
      {"three oldest go", "2", 5, {}, {}, Runs({4, 5})},
      {"a queued run stays", "2", 5, {2}, {}, Runs({2, 4, 5})},
      {"an active run stays", "2", 5, {}, {3}, Runs({3, 4, 5})},
      {"every run queued: all stay", "2", 5, {1, 2, 3, 4, 5}, {}, Runs({1, 2, 3, 4, 5})},
      {"all queued but the oldest", "2", 5, {2, 3, 4, 5}, {}, Runs({2, 3, 4, 5})},
      {"all queued but the newest", "2", 5, {1, 2, 3, 4}, {}, Runs({1, 2, 3, 4, 5})},
      {"CLF 0 prunes nothing", "0", 5, {}, {}, Runs({1, 2, 3, 4, 5})},
      {"CLF -1 prunes nothing", "-1", 5, {}, {}, Runs({1, 2, 3, 4, 5})},
      {"as many runs as CLF", "5", 5, {}, {}, Runs({1, 2, 3, 4, 5})},
      {"missing CLF keeps 10", std::nullopt, 11, {}, {}, Runs({2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
      {"CLF that is no number keeps 10",
       "many",
       11,
       {},
       {},
       Runs({2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders left from the row before would count as runs.
    fs::remove_all(nameFolder);
    fs::create_directory(nameFolder);
    // A store for each row, so that a row without a value really leaves CLF unset.
    test::MemorySettingsStore caseSettings;
    if (c.clf) caseSettings.Set(setting::kCLF.section, setting::kCLF.name, *c.clf);
    for (int run = 1; run <= c.runs; ++run) MakeRun(RunName(run), {});
    for (const int run : c.queued) AddTask(run);
    for (const int run : c.active) {
      // Changes the folder's write time, which is why the times are set only after this loop.
      test::WriteFileBytes(nameFolder + "/" + RunName(run) + "/ACTIVE.ACT", "Active Task\r\n");
    }
    // Run 1 is the oldest; a minute lies between runs.
    for (int run = 1; run <= c.runs; ++run) {
      // With five runs, run 1 is dated four minutes before start and run 5 at start itself.
      fs::last_write_time(nameFolder + "/" + RunName(run),
                          start - std::chrono::minutes(c.runs - run));
    }
    EXPECT_TRUE(PruneRunFolders(lists, paths, caseSettings, log, taskKey));
    EXPECT_THAT(Remaining(), ElementsAreArray(c.remaining));
    // The lists are shared by the rows, so a row left here would protect the same run number in
    // the next case.
    for (const int run : c.queued) lists.taskStore().RemoveRow(RunName(run) + "-Backup");
  }
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(PruneRunFoldersTest, OrdersByTheFullFileTimeThenByName) {
  // All within one second, newest name oldest; 000001 and 000002 share a time.
  MakeRun("000005", std::chrono::milliseconds(900));
  MakeRun("000004", std::chrono::milliseconds(700));
  MakeRun("000003", std::chrono::milliseconds(500));
  MakeRun("000002", std::chrono::milliseconds(300));
  MakeRun("000001", std::chrono::milliseconds(300));
  SetClf("1");
  EXPECT_TRUE(PruneRunFolders(lists, paths, settings, log, taskKey));
  // 000001 and 000002 are the newest at 300 milliseconds, and the higher name wins the tie. Times
  // cut to whole seconds could make all five equal and leave 000005 instead.
  EXPECT_THAT(Remaining(), ElementsAreArray(Runs({2})));
}

TEST_F(PruneRunFoldersTest, OnlyRealSixDigitFoldersCountAndLinksAreNeverFollowed) {
  for (int run = 1; run <= 5; ++run) MakeRun(RunName(run), std::chrono::hours(10 - run));
  // Older than every run, but no run folder.
  for (const std::string odd : {"00001", "0000001", "00a001", "-00001", " 00001"}) {
    MakeRun(odd, std::chrono::hours(20));
  }
  test::WriteFileBytes(nameFolder + "/000000", "a file");
  const std::string target = home.root() + "/outside";
  fs::create_directory(target);
  test::WriteFileBytes(target + "/precious.txt", "keep");
  fs::create_directory_symlink(target, nameFolder + "/000009");
  // If the link 000009 were followed, its target would be the oldest run and the first to go.
  fs::last_write_time(target, start - std::chrono::hours(30));
  // A run folder that is pruned holds a subfolder and a link to a file outside.
  fs::create_directory(nameFolder + "/000001/sub");
  fs::create_symlink(target + "/precious.txt", nameFolder + "/000001/link.txt");
  // Adding the subfolder and the link renewed the time, so run 1 is put back to its place as the
  // oldest, at 10 - 1 hours.
  fs::last_write_time(nameFolder + "/000001", start - std::chrono::hours(9));

  SetClf("2");
  EXPECT_TRUE(PruneRunFolders(lists, paths, settings, log, taskKey));
  // Runs 4 and 5 are kept by CLF and 2 and 3 are gone. The names are in character order, where a
  // space comes before a minus sign and both before digits.
  EXPECT_THAT(Remaining(), ElementsAreArray(std::vector<std::string>{
                               " 00001", "-00001", "000000", "0000001", "000001", "000004",
                               "000005", "000009", "00001", "00a001"}));
  // The run folder with a subfolder stays, emptied of its files and links only.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(nameFolder + "/000001")) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::set<std::string>{"sub"});
  // Deleting link.txt took away the link and not the file it points to.
  EXPECT_EQ(test::ReadFileBytes(target + "/precious.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(nameFolder + "/000009"));
  for (const std::string odd : {"00001", "0000001", "00a001"}) {
    EXPECT_TRUE(fs::exists(nameFolder + "/" + odd + "/Report.txt")) << odd;
  }
}

TEST_F(PruneRunFoldersTest, AMissingNameFolderHasNothingToPrune) {
  fs::remove_all(nameFolder);
  SetClf("1");
  EXPECT_TRUE(PruneRunFolders(lists, paths, settings, log, taskKey));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(PruneRunFoldersTest, ErrorsOutsideTheDeletionsAreLogged) {
  // The name is put straight into the row; joined into a path it would climb two levels out of the
  // domain folder.
  lists.WIN(kTaskStore, taskKey, field::kUserName, "../..");
  SetClf("1");
  EXPECT_FALSE(PruneRunFolders(lists, paths, settings, log, taskKey));
  EXPECT_THAT(LogText(), HasSubstr("Error occurred clearing project folder! (000099-Backup)\n\n"
                                   "The user name \"../..\" cannot be part of a path.\r\n"));
  // Here the task has no row, so the names needed for the path cannot be read at all.
  EXPECT_FALSE(PruneRunFolders(lists, paths, settings, log, "000001-Gone"));
  EXPECT_THAT(LogText(), HasSubstr("Error occurred clearing project folder! (000001-Gone)\n\n"
                                   "Element not found\r\n"));
}

}  // namespace
}  // namespace k5
