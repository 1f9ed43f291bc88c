/*
 * Fills an in-memory queue, writes it out with SaveQueueDatabase, reads it back with
 * LoadQueueDatabase and compares store rows, file bytes, log text and messages. Both calls work on
 * the same lists through one DatabaseContext, so a load replaces the rows a test has added, and
 * expected rows are copied beforehand. Scripted random numbers make the enciphered values
 * repeatable, so a save can be compared byte for byte with fixture files. The failure tests first
 * save a good database, then damage or rearrange the data folder, and only then load.
 */
#include "core/database/queue_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/journal/journal_format.h"
#include "core/database/journal/journal_records.h"
#include "core/database/journal/queue_journal.h"
#include "core/database/task_counter.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/hex_text.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_random_source.h"
#include "tests/support/store_rows.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using test::Rows;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The first line of a failure message; the tests expect a blank line and the description of the
// cause after it.
const std::string kLoadError = "Error occurred while loading the Keldroma Server Queue Database!";
const std::string kSaveError = "Error occurred while saving the Keldroma Server Queue Database!";

// Where the sample queue's run folders were before the queue folder moved.
const std::string kOldQueue = "/srv/k5/queue/";

// The number and the name joined by a hyphen make the task's key, such as "000001-Backup".
struct SampleTask {
  std::string number;
  std::string name;
  std::string password;  // as typed; the row holds its hexadecimal text
  // Goes to the first of the task's two steps; the second step has an empty environment.
  std::string environ;
};

// Names with a line break, passwords of 0, 6, 7 and 8 characters and environments holding the
// codes that line escapes would change.
const std::vector<SampleTask> kSample = {
    {"000001", "Backup", "", "PATH=/bin"},
    {"000002", "Two\r\nLines", "secret",
     std::string("A\x01"
                 "B\x1a"
                 "C")},
    {"000003", "Nightly", "letmein", "\xe9\xff\x80 high\r\nNEXT=1"},
    {"000004", "Weekly", std::string("\0pass\xff\x7f!", 8), ""},
};

// The text with the value line of the tag replaced by `line` ("" removes it).
std::string ReplaceValueLine(std::string text, const std::string& tag, const std::string& line) {
  // The leading tab and the angle brackets keep the search to a whole tag at the start of a value
  // line. Only the first such line changes, so in a file of several records the later ones keep
  // theirs. The tag must be present: without it the start is npos and replace throws
  // std::out_of_range.
  const size_t start = text.find("\t<" + tag + ">");
  // The 2 takes in the line break, so that removing a line leaves no empty line behind: for CLASS
  // the whole "\t<CLASS>A</CLASS>\r\n" goes.
  const size_t end = text.find("\r\n", start) + 2;
  return text.replace(start, end - start, line.empty() ? "" : line + "\r\n");
}

// Counts entry headings and not lines, because one entry can span several lines, as the failure
// messages with their blank line do.
int LogEntries(const std::string& log) {
  int count = 0;
  for (size_t at = log.find("LOG ENTRY - TIME: "); at != std::string::npos;
       at = log.find("LOG ENTRY - TIME: ", at + 1)) {
    ++count;
  }
  return count;
}

// Adds the sample queue, readers for the data folder and the DatabaseContext to the shared
// fixture. Each test gets a new object, so the counter, the random numbers and the lists start
// afresh.
class QueueDatabaseTest : public test::QueueFixture {
 protected:
  // A save or a copied fixture file needs the folder to be there already.
  QueueDatabaseTest() { fs::create_directories(paths.DataPath); }

  // Adds one task row and its two step rows under the key made of number and name. The password
  // goes in as hexadecimal text, so "secret" becomes "736563726574" and an empty password stays
  // empty. The run folder still points into kOldQueue, which lets a test see that a load moves it.
  void AddSampleTask(const SampleTask& task) {
    const std::string key = task.number + "-" + task.name;
    AddTask(key, task.name,
            {{field::kID, task.number},
             {field::kStatus, "Waiting"},
             {field::kClass, "A"},
             {field::kUserName, "ann"},
             {field::kPassword, ToHexString(task.password, "")},
             {field::kDomain, "DOM"},
             {field::kServer, "HOST1"},
             {field::kJobReport, "Report"},
             {field::kQueuePriority, "000200"},
             {field::kCPU, "23"},
             {field::kSchTime, "2026-03-05 08:00:00"},
             {field::kAllR, "0001"},
             {field::kCurRepeat, "0"},
             {field::kSubTime, "2026-03-05 07:59:00"},
             {field::kCurStep, "0000"},
             {field::kAllSteps, "0002"},
             {field::kJobRC, "01"},
             {field::kMaxRC, "04"},
             {field::kRF, kOldQueue + "DOM/ann/" + task.name + "/" + task.number},
             {field::kPeakMem, "000000000"},
             {field::kIO, "00000000000000"},
             {field::kTCPU, "0:00:00:00:000"},
             {field::kUnits, "000000000"},
             {field::kRepCancel, "1"}});
    // Two steps, to agree with the "0002" in kAllSteps; every step names its task's key as parent.
    for (int step = 1; step <= 2; ++step) {
      AddStep(key, step,
              {{field::kStepStatus, "Pending"},
               {field::kExecute, "Yes"},
               {field::kStepRC, "00"},
               {field::kCommand, "run " + std::to_string(step)},
               {field::kWorkDir, "%K5S%"},
               {field::kEnviron, step == 1 ? task.environ : ""},
               {field::kParent, key}});
    }
  }

  void AddSampleQueue() {
    for (const SampleTask& task : kSample) AddSampleTask(task);
  }

  // The sample as a load gives it back: the tasks whose names make a path have their run
  // folder in the queue folder where it is now.
  std::vector<std::vector<std::string>> SampleTasksAfterLoad() const {
    // A copy of the current rows, so this must be called while the sample is in the store and
    // before a load changes it.
    auto rows = Rows(lists.taskStore());
    // The 1 turns the column number from GCH into an index of the row, in which index 1 is the
    // task name and 2 its number.
    const int rf = lists.GCH(field::kRF, kTaskStore) + 1;
    for (auto& row : rows) {
      // "Two\r\nLines" cannot be a folder name, so the load leaves that row's run folder as it
      // was, in kOldQueue.
      if (row[1].find('\n') != std::string::npos) continue;
      // For Backup, "/srv/k5/queue/DOM/ann/Backup/000001" becomes the same tail behind
      // paths.QueuePath. DOM and ann are the domain and user that AddSampleTask gives every task.
      row[static_cast<size_t>(rf)] = paths.QueuePath + "DOM/ann/" + row[1] + "/" + row[2];
    }
    return rows;
  }

  // Plain joining works because DataPath ends with its separator.
  std::string Data(std::string_view name) const { return paths.DataPath + std::string(name); }
  std::string Jobs() const { return test::ReadFileBytes(Data(kJobsFileName)); }
  std::string Steps() const { return test::ReadFileBytes(Data(kStepsFileName)); }
  std::string Journal() const { return test::ReadFileBytes(Data(kJournalFileName)); }

  // Every entry of the data folder but the log.
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(paths.DataPath)) {
      // The log is left out because its presence depends on whether anything was logged, not on
      // what the database calls store.
      if (entry.path().filename() != "SrvLog.txt") names.push_back(entry.path().filename());
    }
    // A directory iterator gives its entries in no set order, and the tests compare the names in
    // sequence.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Checks the lists as well as the stores behind them, since a row left in either would show a
  // queue that was not loaded.
  void ExpectListsEmpty() {
    EXPECT_EQ(lists.taskList().RowCount(), 0);
    EXPECT_EQ(lists.taskStore().RowCount(), 0);
    EXPECT_EQ(lists.stepList().RowCount(), 0);
    EXPECT_EQ(lists.stepStore().RowCount(), 0);
  }

  CipherKeys keys = CipherKeys::BuiltIn();
  // The golden files hold what these numbers give the password and environment ciphers.
  test::ScriptedRandomSource random{{7, 1234, 42, 3, 19, 5000, 63, 11, 250, 9999, 0, 31}};
  TaskCounter counter;
  DatabaseBackups backups;
  // Members are built in the order of their declaration, so this stays below the keys, random
  // source, counter and backups it is made from.
  DatabaseContext database{lists, paths,  settings, log,     console,
                           keys,  random, context,  counter, backups};
};

// Covers the whole round trip: the exact bytes written, then the same rows read back with only the
// run folders moved.
TEST_F(QueueDatabaseTest, TheSampleSavesToTheGoldenFilesAndLoadsBack) {
  AddSampleQueue();
  // Both copies are taken before the load, which fills the same stores again; taken later they
  // would be compared with themselves.
  const auto steps = Rows(lists.stepStore());
  const auto tasks = SampleTasksAfterLoad();
  ASSERT_TRUE(SaveQueueDatabase(database));
  EXPECT_EQ(Jobs(), test::ReadFileBytes(test::FixturePath("database/Jobs.dat")));
  EXPECT_EQ(Steps(), test::ReadFileBytes(test::FixturePath("database/Steps.dat")));
  EXPECT_THAT(console.messages, IsEmpty());

  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(Rows(lists.taskStore()), tasks);
  EXPECT_EQ(Rows(lists.stepStore()), steps);
  EXPECT_THAT(console.messages, IsEmpty());
  // The task whose name cannot be a folder stays in the queue; only it is logged.
  EXPECT_EQ(LogEntries(LogText()), 2);
  // Here the carriage return and the line feed each appear as a question mark, while the entry
  // with the task's key keeps them as they are.
  EXPECT_THAT(LogText(), HasSubstr("The task name \"Two??Lines\" cannot be part of a path."));
  EXPECT_THAT(LogText(),
              EndsWith(LogEntry(
                  "Data in database or directory structure is not valid (000002-Two\r\nLines).")));
  // The load makes the run folder under the present queue folder, by domain, user, name and
  // number.
  EXPECT_TRUE(fs::exists(paths.QueuePath + "DOM/ann/Weekly/000004/Info.v4i"));
}

// No save runs here, so the scripted numbers play no part and the values must decipher from the
// files alone. The sample is still in the lists when the load starts; the task rows can match only
// once their run folders have moved from kOldQueue.
TEST_F(QueueDatabaseTest, TheGoldenFilesLoadWhateverRandomCharactersTheyHold) {
  AddSampleQueue();
  const auto steps = Rows(lists.stepStore());
  const auto tasks = SampleTasksAfterLoad();
  fs::copy_file(test::FixturePath("database/Jobs.dat"), Data(kJobsFileName));
  fs::copy_file(test::FixturePath("database/Steps.dat"), Data(kStepsFileName));
  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(Rows(lists.taskStore()), tasks);
  EXPECT_EQ(Rows(lists.stepStore()), steps);
}

// Uses the third sample because both its password and its environment are filled, so each secret
// has plain text to look for.
TEST_F(QueueDatabaseTest, RecordsHoldEveryColumnInOrderWithSecretsEnciphered) {
  AddSampleTask(kSample[2]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  const std::string jobs = Jobs();
  EXPECT_THAT(jobs, testing::StartsWith("<TASK>\r\n\t<KEY>000003-Nightly</KEY>\r\n"
                                        "\t<TASKNAME>Nightly</TASKNAME>\r\n\t<ID>000003</ID>\r\n"));
  EXPECT_THAT(jobs, HasSubstr("\t<CLASS>A</CLASS>\r\n\t<USERNAME>ann</USERNAME>\r\n\t<EPASS>"));
  EXPECT_THAT(jobs, HasSubstr("</EPASS>\r\n\t<DOMAIN>DOM</DOMAIN>\r\n"));
  // A tag is the column's title as it stands, so it may hold a space.
  EXPECT_THAT(jobs, HasSubstr("\t<QUEUE PRIORITY>000200</QUEUE PRIORITY>\r\n"));
  EXPECT_THAT(jobs, EndsWith("\t<END></END>\r\n</TASK>\r\n"));
  EXPECT_THAT(jobs, Not(HasSubstr("letmein")));
  // The store keeps the password as hexadecimal text, which is as readable as the password itself,
  // so neither form may reach the file.
  EXPECT_THAT(jobs, Not(HasSubstr(ToHexString("letmein", ""))));
  // The tag changes with the content: EPASS marks an enciphered password and PASSWORD a plain one,
  // and a save writes only the first. EENV and ENVIRON do the same for the environment.
  EXPECT_THAT(jobs, Not(HasSubstr("PASSWORD")));

  const std::string steps = Steps();
  EXPECT_THAT(steps, testing::StartsWith("<STEP>\r\n\t<KEY>000003-Nightly-Step1</KEY>\r\n"
                                         "\t<STEPNAME>Step 0001</STEPNAME>\r\n"));
  EXPECT_THAT(steps, HasSubstr("\t<WORKDIR>%K5S%</WORKDIR>\r\n\t<EENV>"));
  EXPECT_THAT(steps, Not(HasSubstr("ENVIRON")));
  // This is the second line of the environment, which would stand out as a line of its own if it
  // were written plainly.
  EXPECT_THAT(steps, Not(HasSubstr("NEXT=1")));
  EXPECT_THAT(steps, EndsWith("\t<PARENT>000003-Nightly</PARENT>\r\n</STEP>\r\n"));
}

TEST_F(QueueDatabaseTest, AnEmptyQueueIsTwoEmptyFilesAndLoadsEmpty) {
  ASSERT_TRUE(SaveQueueDatabase(database));
  EXPECT_EQ(Jobs(), "");
  EXPECT_EQ(Steps(), "");
  // The file must exist although it is empty, because a load that finds just one file of the pair
  // reports a missing part.
  ASSERT_TRUE(fs::exists(Data(kJobsFileName)));
  // A row that is in no file, so the load has to clear the list to pass.
  lists.taskList().AddRow("shown", "shown");
  EXPECT_TRUE(LoadQueueDatabase(database));
  ExpectListsEmpty();
  EXPECT_THAT(console.messages, IsEmpty());
}

// A missing pair counts as a new queue only while there is no backup either; with one, the same
// state is a load failure, as the case NeitherFileButABackup shows.
TEST_F(QueueDatabaseTest, NoFilesAndNoBackupsIsANewEmptyQueueWithItsFirstCheckpoint) {
  EXPECT_TRUE(LoadQueueDatabase(database));
  ExpectListsEmpty();
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(LogText(), IsEmpty());
  // So that the first change has a journal to go to.
  EXPECT_THAT(DataFiles(), ElementsAre("Jobs.dat", "Queue.jnl", "Steps.dat"));
  EXPECT_EQ(Jobs(), "");
  // Even two empty files have an identity, and the journal's header names it.
  EXPECT_EQ(Journal(), JournalHeader(IdentityOfPair("", "")));
}

// The value loaded from a plain line must already be in the form that a save and another load
// leave alone, or the password would change from one cycle to the next.
TEST_F(QueueDatabaseTest, PlainPasswordThatIsNoHexLoadsAsWhatASaveKeeps) {
  AddSampleTask(kSample[0]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  // Swaps the enciphered line for a plain one. The journal beside it was started for the bytes
  // before this edit, and the load still takes the edited file.
  test::WriteFileBytes(Data(kJobsFileName),
                       ReplaceValueLine(Jobs(), "EPASS", "\t<PASSWORD>secret4142</PASSWORD>"));
  ASSERT_TRUE(LoadQueueDatabase(database));
  const std::string key = "000001-Backup";
  const std::string loaded = lists.GFL(kTaskStore, key, field::kPassword);
  EXPECT_EQ(loaded, "4142");

  ASSERT_TRUE(SaveQueueDatabase(database));
  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(lists.GFL(kTaskStore, key, field::kPassword), loaded);
}

// Plain lines are accepted on loading but never written again: the next save puts enciphered ones
// in their place with the values unchanged. "41424344" is hexadecimal text already, so it loads as
// it stands.
TEST_F(QueueDatabaseTest, PlainPasswordAndEnvironmentLinesLoadAndAreSavedEnciphered) {
  AddSampleTask(kSample[0]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  test::WriteFileBytes(Data(kJobsFileName),
                       ReplaceValueLine(Jobs(), "EPASS", "\t<PASSWORD>41424344</PASSWORD>"));
  test::WriteFileBytes(Data(kStepsFileName),
                       ReplaceValueLine(Steps(), "EENV", "\t<ENVIRON>X=1</ENVIRON>"));
  ASSERT_TRUE(LoadQueueDatabase(database));
  const std::string key = "000001-Backup";
  EXPECT_EQ(lists.GFL(kTaskStore, key, field::kPassword), "41424344");
  EXPECT_EQ(lists.GFL(kStepStore, StepKey(key, 1), field::kEnviron), "X=1");

  ASSERT_TRUE(SaveQueueDatabase(database));
  EXPECT_THAT(Jobs(), HasSubstr("\t<EPASS>"));
  EXPECT_THAT(Jobs(), Not(HasSubstr("PASSWORD")));
  EXPECT_THAT(Steps(), Not(HasSubstr("ENVIRON")));
  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(lists.GFL(kTaskStore, key, field::kPassword), "41424344");
  EXPECT_EQ(lists.GFL(kStepStore, StepKey(key, 1), field::kEnviron), "X=1");
}

TEST_F(QueueDatabaseTest, TheClosingLineMayHoldAnything) {
  AddSampleTask(kSample[0]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  std::string jobs = Jobs();
  // The seven characters of the closing tag go but the line break stays, so the record still ends
  // with a line, now an empty one. The opening line has no such freedom: the case NotATaskLine
  // fails.
  jobs.replace(jobs.find("</TASK>"), 7, "");
  test::WriteFileBytes(Data(kJobsFileName), jobs);
  EXPECT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(lists.taskStore().RowCount(), 1);
}

TEST_F(QueueDatabaseTest, ASaveStoresTheCounterAndTheColumnWidthsAndLeavesNoTemporaryFiles) {
  counter.SetLastJobNumber(41);
  AddSampleTask(kSample[0]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  // The number is written with a space on each side and a line break.
  EXPECT_EQ(test::ReadFileBytes(Data("TaskNO.dat")), " 41 \r\n");
  EXPECT_EQ(settings.GetRegSetting("ServerSettings", "JobNumber", ""), "41");
  EXPECT_EQ(console.columnWidthSaves, 1);
  EXPECT_THAT(DataFiles(), ElementsAre("Jobs.bk1", "Jobs.dat", "Queue.jnl", "Steps.bk1",
                                       "Steps.dat", "TaskNO.dat"));
  // The first backup is a copy of the pair just saved, not of an earlier one; here there was none.
  EXPECT_EQ(test::ReadFileBytes(Data("Jobs.bk1")), Jobs());
  EXPECT_EQ(test::ReadFileBytes(Data("Steps.bk1")), Steps());
  // The checkpoint starts the journal that follows the new pair, with no change in it.
  EXPECT_EQ(Journal(), JournalHeader(IdentityOfPair(Jobs(), Steps())));
}

TEST_F(QueueDatabaseTest, AFailedSaveIsShownAndLoggedAndMakesNoBackup) {
  AddSampleTask(kSample[0]);
  // A file cannot be renamed over a folder, so the save gets as far as replacing Jobs.dat and
  // fails there.
  fs::create_directories(Data(kJobsFileName) + "/in-the-way");
  EXPECT_FALSE(SaveQueueDatabase(database));
  const std::string message = kSaveError + "\n\nCannot replace Jobs.dat: Is a directory";
  // A notice, which nothing waits for: the save runs inside ticks, bus calls and the close.
  EXPECT_THAT(console.messages, IsEmpty());
  ASSERT_EQ(console.notices.size(), 1u);
  EXPECT_EQ(console.notices[0].text, message);
  EXPECT_EQ(console.notices[0].icon, MessageIcon::kNone);
  EXPECT_THAT(LogText(), EndsWith(LogEntry(message)));
  // Backups come only after a successful switch, so a failed save cannot push a good backup out
  // with a bad one.
  EXPECT_FALSE(fs::exists(Data("Jobs.bk1")));
}

// A task that keeps its row although its folders cannot be made, beside one that loads whole.
struct FolderProblem {
  // Also becomes the last part of the test's name, so it may hold only letters, digits and
  // underscores.
  std::string name;
  std::string userName;
  // Called with the queue folder after the save and before the load.
  std::function<void(const std::string& queuePath)> block;
};

class TaskFolderProblemTest : public QueueDatabaseTest,
                              public ::testing::WithParamInterface<FolderProblem> {};

// One task without folders must not cost the rest of the queue: the load succeeds, both rows stay
// and the problem is only logged.
TEST_P(TaskFolderProblemTest, TheTaskIsLoggedAndTheLoadGoesOn) {
  AddSampleTask(kSample[0]);
  AddSampleTask({"000009", "Odd", "", ""});
  // Replaces the user "ann" before the save, so that the name is in the file the load reads.
  lists.WIN(kTaskStore, "000009-Odd", field::kUserName, GetParam().userName);
  ASSERT_TRUE(SaveQueueDatabase(database));
  GetParam().block(paths.QueuePath);

  EXPECT_TRUE(LoadQueueDatabase(database));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000009-Odd"));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000001-Backup"));
  EXPECT_TRUE(fs::exists(paths.QueuePath + "DOM/ann/Backup/000001/Info.v4i"));
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(
      LogText(),
      EndsWith(LogEntry("Data in database or directory structure is not valid (000009-Odd).")));
}

void NothingInTheWay(const std::string&) {}

// With a file called bob in its place, the folder DOM/bob cannot be made, nor anything below it.
void AFileWhereTheUserFolderGoes(const std::string& queuePath) {
  fs::create_directories(queuePath + "DOM");
  test::WriteFileBytes(queuePath + "DOM/bob", "file");
}

// The first case fails on the name alone, as the slash in "a/b" would add a folder level; the
// second has a good name but a blocked place.
INSTANTIATE_TEST_SUITE_P(Problems, TaskFolderProblemTest,
                         ::testing::Values(FolderProblem{"NameRefusedByThePathBuilder", "a/b",
                                                         NothingInTheWay},
                                           FolderProblem{"FileInThePlaceOfTheUserFolder", "bob",
                                                         AFileWhereTheUserFolderGoes}),
                         [](const auto& test) { return test.param.name; });

// A save interrupted at several points of the switch.
struct InterruptedSwitch {
  std::string name;
  bool marked;  // the switch marker reached the disk
  int moved;    // how many of Jobs.dat, Steps.dat and Queue.jnl were renamed into place
  // Follows the marker alone: once it is on disk the new files win, however many of the renames
  // were done.
  bool newPairWins;
};

class InterruptedSwitchTest : public QueueDatabaseTest,
                              public ::testing::WithParamInterface<InterruptedSwitch> {};

// Builds by hand the folder that a stopped save leaves, from the bytes of two real saves, and
// checks that the load finishes or drops the switch as a whole.
TEST_P(InterruptedSwitchTest, TheLoadFindsOnePairWithItsJournalAndNoLeftovers) {
  // The old pair holds one task and its journal a second; the new pair holds three.
  AddSampleTask(kSample[0]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  AddSampleTask(kSample[2]);
  QueueJournal journal(paths);
  std::string error;
  // Puts the second task in the journal without a save. The record brings its two steps as well,
  // which is why the old state loads with four step rows.
  ASSERT_TRUE(journal.Append({{TaskRecord(database, "000003-Nightly")}}, error)) << error;
  // Taken before the next save, which replaces all three files and starts the journal again.
  const std::string oldFiles[] = {Jobs(), Steps(), Journal()};
  AddSampleTask(kSample[3]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  const std::string newFiles[] = {Jobs(), Steps(), Journal()};
  // The new journal must be empty: the appended task is already in the new pair.
  ASSERT_EQ(newFiles[2], JournalHeader(IdentityOfPair(newFiles[0], newFiles[1])));

  const std::string token = "0123abcd4567ef89";
  const std::string_view names[] = {kJobsFileName, kStepsFileName, kJournalFileName};
  // Files before the moved count have their new bytes under the final name; the others keep the
  // old bytes, with the new ones waiting under the temporary name. With moved at 1, Jobs.dat is
  // new while Steps.dat and Queue.jnl are old, a mixed pair that must never be loaded.
  for (int file = 0; file < 3; ++file) {
    const bool moved = file < GetParam().moved;
    test::WriteFileBytes(Data(names[file]), moved ? newFiles[file] : oldFiles[file]);
    if (!moved) test::WriteFileBytes(Data(TemporaryFileName(names[file], token)), newFiles[file]);
  }
  // An unfinished save of another token.
  test::WriteFileBytes(Data(TemporaryFileName(kJobsFileName, "ffffffffffffffff")), "half");
  // The marker carries the same token as the temporary files, which ties it to this save and not
  // to the half-written one above.
  if (GetParam().marked) test::WriteFileBytes(Data(SwitchMarkerName(token)), "");

  ASSERT_TRUE(LoadQueueDatabase(database));
  // The new pair holds three tasks with two steps each, so 3 and 6; the old one gives one task
  // from the files and one from the journal, so 2 and 4.
  EXPECT_EQ(lists.taskStore().RowCount(), GetParam().newPairWins ? 3 : 2);
  EXPECT_EQ(lists.stepStore().RowCount(), GetParam().newPairWins ? 6 : 4);
  const std::string* const expected = GetParam().newPairWins ? newFiles : oldFiles;
  EXPECT_EQ(Jobs(), expected[0]);
  EXPECT_EQ(Steps(), expected[1]);
  EXPECT_EQ(Journal(), expected[2]);
  // The two backups of each file come from the two saves. No temporary file or marker is left, not
  // even the one with the other token.
  EXPECT_THAT(DataFiles(), ElementsAre("Jobs.bk1", "Jobs.bk2", "Jobs.dat", "Queue.jnl", "Steps.bk1",
                                       "Steps.bk2", "Steps.dat", "TaskNO.dat"));
  EXPECT_THAT(LogText(), Not(HasSubstr("Queue.jnl")));
}

// Renames go in the order Jobs.dat, Steps.dat, Queue.jnl, so each case stops one step later than
// the one before it.
INSTANTIATE_TEST_SUITE_P(Points, InterruptedSwitchTest,
                         ::testing::Values(InterruptedSwitch{"BeforeTheMarker", false, 0, false},
                                           InterruptedSwitch{"BeforeAnyRename", true, 0, true},
                                           InterruptedSwitch{"AfterTheJobsRename", true, 1, true},
                                           InterruptedSwitch{"AfterTheStepsRename", true, 2, true},
                                           InterruptedSwitch{"AfterEveryRename", true, 3, true}),
                         [](const auto& test) { return test.param.name; });

// Only a save makes the mark, as a plain file: a folder or a link of its name is no mark,
// and neither stops a save or a load.
TEST_F(QueueDatabaseTest, ANameOfTheSwitchMarkThatIsNoFileIsLeftAlone) {
  const std::string folder = Data(SwitchMarkerName("0123456789abcdef"));
  fs::create_directories(folder);
  // A file inside makes the folder one that a plain remove could not delete, and its survival
  // matters to whoever made it.
  test::WriteFileBytes(folder + "/Keldroma.ctf", "made by a client");
  const std::string link = Data(SwitchMarkerName("fedcba9876543210"));
  // The target does not exist, so following the link would find nothing; the check has to look at
  // the link itself.
  fs::create_symlink(Data("elsewhere"), link);
  AddSampleTask(kSample[0]);

  ASSERT_TRUE(SaveQueueDatabase(database)) << LogText();
  ASSERT_TRUE(LoadQueueDatabase(database)) << LogText();
  EXPECT_EQ(lists.taskStore().RowCount(), 1);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_THAT(console.messages, IsEmpty());
}

// One way a database fails to load, and the description the load reports.
struct LoadFailure {
  std::string name;
  // Changes a saved database that has just loaded without trouble, so the failure can come only
  // from this step.
  std::function<void(const std::string& dataPath)> damage;
  std::string description;
};

class LoadFailureTest : public QueueDatabaseTest,
                        public ::testing::WithParamInterface<LoadFailure> {};

// A failed load must leave no part of the old or the new queue in the lists, and it reports
// through a message, not through a notice as a failed save does.
TEST_P(LoadFailureTest, EmptiesTheListsAndIsShownAndLogged) {
  AddSampleTask(kSample[0]);
  AddSampleTask(kSample[2]);
  ASSERT_TRUE(SaveQueueDatabase(database));
  ASSERT_TRUE(LoadQueueDatabase(database));
  // Starts the log afresh, so that the count of one entry below covers the failing load alone.
  fs::remove(log.FilePath());
  // The load before this has already filled the lists; these extra rows are in no file and must go
  // too.
  lists.taskList().AddRow("shown", "shown");
  lists.stepList().AddRow("shown", "shown");
  GetParam().damage(paths.DataPath);

  EXPECT_FALSE(LoadQueueDatabase(database));
  ExpectListsEmpty();
  const std::string message = kLoadError + "\n\n" + GetParam().description;
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text, message);
  EXPECT_EQ(console.messages[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(console.messages[0].title, kAppTitle);
  EXPECT_EQ(LogEntries(LogText()), 1);
  EXPECT_THAT(LogText(), EndsWith(LogEntry(message)));
}

void Rewrite(const std::string& path, const std::function<std::string(std::string)>& change) {
  test::WriteFileBytes(path, change(test::ReadFileBytes(path)));
}

// The 2 takes in the line break after the closing tag, so records can be joined again without a
// gap. The closing tag must occur in the text.
std::string FirstRecord(const std::string& text, const std::string& closing) {
  return text.substr(0, text.find(closing) + closing.size() + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailureTest,
    ::testing::Values(LoadFailure{"StepsWithoutJobs",
                                  [](const std::string& data) { fs::remove(data + "Jobs.dat"); },
                                  "Part of database is missing."},
                      LoadFailure{"JobsWithoutSteps",
                                  [](const std::string& data) { fs::remove(data + "Steps.dat"); },
                                  "Part of database is missing."},
                      LoadFailure{"NeitherFileButABackup",
                                  [](const std::string& data) {
                                    // The save has left Jobs.bk1 and Steps.bk1, so the missing
                                    // pair is a loss and not a new queue.
                                    fs::remove(data + "Jobs.dat");
                                    fs::remove(data + "Steps.dat");
                                  },
                                  "Part of database is missing."},
                      LoadFailure{"FewerStepRowsThanTasks",
                                  [](const std::string& data) {
                                    // Leaves one step row for two tasks, too few even at one step
                                    // each.
                                    Rewrite(data + "Steps.dat", [](std::string steps) {
                                      return FirstRecord(steps, "</STEP>");
                                    });
                                  },
                                  "Part of database is missing."},
                      LoadFailure{"AMissingValueLine",
                                  [](const std::string& data) {
                                    // Columns are read in their fixed order, and the description
                                    // names the one whose line was expected.
                                    Rewrite(data + "Jobs.dat", [](std::string jobs) {
                                      return ReplaceValueLine(std::move(jobs), "CLASS", "");
                                    });
                                  },
                                  "Invalid Data: CLASS"},
                      LoadFailure{"ADuplicateKey",
                                  [](const std::string& data) {
                                    // Puts a second copy of the first task in front of the whole
                                    // file, so its key comes up twice.
                                    Rewrite(data + "Jobs.dat", [](std::string jobs) {
                                      return FirstRecord(jobs, "</TASK>") + jobs;
                                    });
                                  },
                                  "Key is not unique in collection"},
                      LoadFailure{"NotATaskLine",
                                  [](const std::string& data) {
                                    Rewrite(data + "Jobs.dat",
                                            [](std::string jobs) { return "<TASKS>\r\n" + jobs; });
                                  },
                                  "Invalid database entry."},
                      LoadFailure{"APasswordThatDoesNotDecipher",
                                  [](const std::string& data) {
                                    Rewrite(data + "Jobs.dat", [](std::string jobs) {
                                      // Keeps the line and its tag in order, so that reading
                                      // succeeds and only the deciphering fails.
                                      return ReplaceValueLine(std::move(jobs), "EPASS",
                                                              "\t<EPASS>abc</EPASS>");
                                    });
                                  },
                                  "Invalid procedure call or argument"},
                      LoadFailure{"AFileTooLargeToRead",
                                  [](const std::string& data) {
                                    // One byte over the limit, the smallest size that is refused;
                                    // the description gives the limit itself, 1073741824.
                                    fs::resize_file(data + "Jobs.dat", kDatabaseFileLimit + 1);
                                  },
                                  "The file Jobs.dat is larger than 1073741824 bytes."}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace k5
