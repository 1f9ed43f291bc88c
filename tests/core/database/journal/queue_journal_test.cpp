#include "core/database/journal/queue_journal.h"

#include <endian.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/database_records.h"
#include "core/database/database_recovery.h"
#include "core/database/journal/journal_format.h"
#include "core/database/journal/journal_records.h"
#include "core/database/journal/queue_changes.h"
#include "core/database/queue_database.h"
#include "core/database/task_counter.h"
#include "core/files/run_folder_path.h"
#include "core/store/changed_rows.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/hex_text.h"
#include "core/text/number_text.h"
#include "platform/file_identity.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/reloaded_queue.h"
#include "tests/support/scripted_random_source.h"
#include "tests/support/store_rows.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Rows;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kLoadError = "Error occurred while loading the Keldroma Server Queue Database!";
// Where the golden journal's tasks had their run folders.
const std::string kOldQueue = "/srv/k5/queue/";

class QueueJournalTest : public test::QueueFixture {
 protected:
  QueueJournalTest() {
    paths.InQueuePath = paths.QueuePath + "$InQ/";
    fs::create_directories(paths.DataPath);
    fs::create_directories(paths.InQueuePath);
  }

  // A waiting task of user ann in domain DOM, its run folder where the load puts it, its
  // password and its steps' environments enciphered in the files.
  void AddWaitingTask(int32_t number, const std::string& name, int32_t steps,
                      const std::string& status = "Waiting") {
    const std::string key = TaskKey(number, name);
    const std::string id = PadNumber(number, 6);
    AddTask(key, name,
            {{field::kID, id},
             {field::kStatus, status},
             {field::kClass, "A"},
             {field::kUserName, "ann"},
             {field::kPassword, ToHexString("pw" + id, "")},
             {field::kDomain, "DOM"},
             {field::kJobReport, "Report"},
             {field::kCurStep, "0000"},
             {field::kAllSteps, PadNumber(steps, 4)},
             {field::kRF, *RunFolderPath(paths.QueuePath, "DOM", "ann", name, id)},
             {field::kPeakMem, "000000000"},
             {field::kIO, "00000000000000"},
             {field::kTCPU, "0:00:00:00:000"},
             {field::kUnits, "000000000"}});
    for (int32_t step = 1; step <= steps; ++step) {
      AddStep(key, step,
              {{field::kStepStatus, "Pending"},
               {field::kCommand, "run " + std::to_string(step)},
               {field::kEnviron, "STEP=" + std::to_string(step)},
               {field::kParent, key}});
    }
  }

  // Takes a task and its steps out, as the removal of a task does.
  void RemoveTask(const std::string& key) {
    lists.stepStore().RemoveRows(lists.stepsByTask().Rows(key));
    lists.taskStore().RemoveRow(key);
  }

  void Append(const std::vector<std::string>& records) {
    std::string error;
    ASSERT_TRUE(journal.Append(records, error)) << error;
    EXPECT_EQ(error, "");
  }

  std::string Record(const std::string& key, const RecordNotes& notes = {}) {
    return TaskRecord(database, key, notes);
  }

  std::string Data(std::string_view name) const { return paths.DataPath + std::string(name); }
  std::string Read(std::string_view name) const { return test::ReadFileBytes(Data(name)); }
  std::string Header() const {
    return JournalHeader(IdentityOfPair(Read(kJobsFileName), Read(kStepsFileName)));
  }

  CipherKeys keys = CipherKeys::BuiltIn();
  // The golden journal holds what these numbers give the password and environment ciphers.
  test::ScriptedRandomSource random{{7, 1234, 42, 3, 19, 5000, 63, 11, 250, 9999, 0, 31}};
  TaskCounter counter;
  DatabaseBackups backups;
  DatabaseContext database{lists, paths,  settings, log,     console,
                           keys,  random, context,  counter, backups};
  QueueJournal journal{paths};
};

// The golden pair of the database tests, with changes journaled over it.
class GoldenJournalTest : public QueueJournalTest {
 protected:
  void LoadGoldenPair() {
    fs::copy_file(test::FixturePath("database/Jobs.dat"), Data(kJobsFileName));
    fs::copy_file(test::FixturePath("database/Steps.dat"), Data(kStepsFileName));
    ASSERT_TRUE(LoadQueueDatabase(database));
  }

  // A run that starts, a task removed and a new one submitted; the run folders are where they
  // were when the golden files were written, so the records hold no path of this test.
  void ChangeTheSample() {
    lists.WIN(kTaskStore, "000003-Nightly", field::kStatus, "Running");
    lists.WIN(kTaskStore, "000003-Nightly", field::kCurStep, "0001");
    lists.WIN(kTaskStore, "000003-Nightly", field::kRF, kOldQueue + "DOM/ann/Nightly/000003");
    lists.WIN(kStepStore, "000003-Nightly-Step1", field::kStepStatus, "Running");
    RemoveTask("000002-Two\r\nLines");
    AddWaitingTask(5, "Monthly", 1);
    lists.WIN(kTaskStore, "000005-Monthly", field::kRF, kOldQueue + "DOM/ann/Monthly/000005");
  }

  static RecordedInputFile MonthlyFile() {
    return {"monthly.k5f", {2049, 1234567, 345, 1772694000123456789, 1772694000223456789}};
  }

  // The stores as the load gives them back: run folders in this test's queue folder.
  std::vector<std::vector<std::string>> TasksAfterLoad() const {
    auto rows = Rows(lists.taskStore());
    const auto rf = static_cast<size_t>(lists.GCH(field::kRF, kTaskStore) + 1);
    for (auto& row : rows) row[rf] = paths.QueuePath + "DOM/ann/" + row[1] + "/" + row[2];
    return rows;
  }
};

TEST_F(GoldenJournalTest, TheSampleChangesJournalToTheGoldenFile) {
  LoadGoldenPair();
  ChangeTheSample();
  Append({Record("000003-Nightly")});
  Append({RemovalRecord("000002-Two\r\nLines"),
          Record("000005-Monthly", {.lastTaskNumber = 5, .submittedFile = MonthlyFile()})});
  EXPECT_EQ(Read(kJournalFileName), test::ReadFileBytes(test::FixturePath("database/Queue.jnl")));
}

TEST_F(GoldenJournalTest, TheGoldenJournalLoadsOverTheGoldenPair) {
  LoadGoldenPair();
  ChangeTheSample();
  const auto tasks = TasksAfterLoad();
  const auto steps = Rows(lists.stepStore());
  fs::remove(log.FilePath());
  fs::copy_file(test::FixturePath("database/Queue.jnl"), Data(kJournalFileName),
                fs::copy_options::overwrite_existing);

  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(Rows(lists.taskStore()), tasks);
  EXPECT_EQ(Rows(lists.stepStore()), steps);
  EXPECT_EQ(counter.LastJobNumber(), 5);
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(LogText(), Not(HasSubstr("Queue.jnl")));
  // The journal stays as it is, ready for the next append.
  EXPECT_EQ(Read(kJournalFileName), test::ReadFileBytes(test::FixturePath("database/Queue.jnl")));
}

// A checkpoint of the queue as the journal left it, in a data folder of its own beside it.
class ReplayTest : public QueueJournalTest {
 protected:
  ReplayTest() {
    checkpointPaths.QueuePath = paths.QueuePath;
    checkpointPaths.InQueuePath = paths.InQueuePath;
    checkpointPaths.DataPath = home.root() + "/checkpoint/";
    fs::create_directories(checkpointPaths.DataPath);
  }

  QueuePaths checkpointPaths;
  DatabaseBackups checkpointBackups;
  DatabaseContext checkpoint{lists, checkpointPaths, settings, log,     console,
                             keys,  random,          context,  counter, checkpointBackups};
};

TEST_F(ReplayTest, ThePairAndItsJournalLoadAsACheckpointOfTheSameQueue) {
  AddWaitingTask(1, "Backup", 2);
  AddWaitingTask(2, "Backup", 1);
  AddWaitingTask(3, "Nightly", 3);
  AddWaitingTask(4, "Weekly", 2);
  counter.SetLastJobNumber(4);
  ASSERT_TRUE(SaveQueueDatabase(database));

  // A run starts.
  lists.WIN(kTaskStore, "000003-Nightly", field::kStatus, "Running");
  lists.WIN(kStepStore, "000003-Nightly-Step1", field::kStepStatus, "Running");
  Append({Record("000003-Nightly")});
  // Its rows are replaced whole, even by fewer steps.
  lists.stepStore().RemoveRow("000003-Nightly-Step3");
  lists.WIN(kTaskStore, "000003-Nightly", field::kAllSteps, "0002");
  Append({Record("000003-Nightly")});
  // A removal and a submit of a task of a name already queued share one flush.
  RemoveTask("000001-Backup");
  AddWaitingTask(5, "Backup", 2);
  Append({RemovalRecord("000001-Backup"), Record("000005-Backup", {.lastTaskNumber = 5})});
  // A task that comes and goes.
  AddWaitingTask(6, "Zed", 1);
  Append({Record("000006-Zed", {.lastTaskNumber = 6})});
  RemoveTask("000006-Zed");
  Append({RemovalRecord("000006-Zed")});
  // A task that goes and comes back under its number with other steps.
  RemoveTask("000004-Weekly");
  Append({RemovalRecord("000004-Weekly")});
  AddWaitingTask(4, "Weekly", 3, "Waiting - Hold");
  Append({Record("000004-Weekly", {.lastTaskNumber = 4})});
  AddWaitingTask(7, "Backup", 1);
  lists.WIN(kTaskStore, "000002-Backup", field::kStatus, "Complete");
  Append({Record("000007-Backup", {.lastTaskNumber = 7}), Record("000002-Backup")});
  ASSERT_TRUE(SaveQueueDatabase(checkpoint));

  // The journal carries the counter; TaskNO.dat still holds what the first save stored.
  counter.SetLastJobNumber(0);
  ASSERT_TRUE(LoadQueueDatabase(database));
  const auto tasks = Rows(lists.taskStore());
  const auto steps = Rows(lists.stepStore());
  EXPECT_EQ(counter.LastJobNumber(), 7);
  counter.SetLastJobNumber(0);
  ASSERT_TRUE(LoadQueueDatabase(checkpoint));
  EXPECT_EQ(tasks, Rows(lists.taskStore()));
  EXPECT_EQ(steps, Rows(lists.stepStore()));
  EXPECT_EQ(lists.taskStore().RowCount(), 5);
  EXPECT_EQ(lists.stepStore().RowCount(), 9);
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(LogText(), Not(HasSubstr("Queue.jnl")));
}

// A queue of two tasks saved, then a journal of two batches: the first changes one task,
// the second submits a third task.
class JournalDamageTest : public QueueJournalTest {
 protected:
  void SetUp() override {
    AddWaitingTask(1, "Backup", 2);
    AddWaitingTask(2, "Nightly", 1);
    ASSERT_TRUE(SaveQueueDatabase(database));
    pairTasks = Rows(lists.taskStore());
    lists.WIN(kTaskStore, "000001-Backup", field::kStatus, "Waiting - Hold");
    Append({Record("000001-Backup")});
    afterFirst = Rows(lists.taskStore());
    firstEnd = fs::file_size(Data(kJournalFileName));
    AddWaitingTask(3, "Weekly", 1);
    Append({Record("000003-Weekly", {.lastTaskNumber = 3})});
    whole = Read(kJournalFileName);
    fs::remove(log.FilePath());
  }

  void Reload() {
    counter.SetLastJobNumber(2);
    console.messages.clear();
    ASSERT_TRUE(LoadQueueDatabase(database));
    EXPECT_THAT(console.messages, IsEmpty());
  }

  // The log holds this one entry.
  void ExpectLoggedOnly(const std::string& message) const {
    EXPECT_THAT(LogText(), EndsWith(LogEntry(message)));
    EXPECT_EQ(LogText().find("LOG ENTRY"), LogText().rfind("LOG ENTRY"));
  }

  std::vector<std::vector<std::string>> pairTasks;
  std::vector<std::vector<std::string>> afterFirst;
  uint64_t firstEnd = 0;
  std::string whole;
};

TEST_F(JournalDamageTest, TheLastBatchCutAtAnyByteIsDroppedLoggedAndCutAway) {
  for (uint64_t size = firstEnd + 1; size < whole.size(); ++size) {
    test::WriteFileBytes(Data(kJournalFileName), whole.substr(0, size));
    fs::remove(log.FilePath());
    Reload();
    EXPECT_EQ(Rows(lists.taskStore()), afterFirst) << size;
    EXPECT_EQ(counter.LastJobNumber(), 2) << size;
    ExpectLoggedOnly(kLoadError + "\n\nThe end of the queue journal Queue.jnl from byte " +
                     std::to_string(firstEnd) + " (" + std::to_string(size - firstEnd) +
                     " bytes) holds changes that were cut short or are damaged; they are not "
                     "applied.");
    EXPECT_EQ(Read(kJournalFileName), whole.substr(0, firstEnd)) << size;
  }
  // What is left loads again without a word.
  fs::remove(log.FilePath());
  Reload();
  EXPECT_EQ(Rows(lists.taskStore()), afterFirst);
  EXPECT_EQ(LogText(), "");
}

// The end of the journal spoilt in one way or another.
struct SpoiltEnd {
  std::string name;
  std::function<std::string(const std::string& whole, uint64_t firstEnd)> spoil;
};

class SpoiltEndTest : public JournalDamageTest, public ::testing::WithParamInterface<SpoiltEnd> {};

TEST_P(SpoiltEndTest, IsDroppedLoggedAndCutAway) {
  const std::string spoilt = GetParam().spoil(whole, firstEnd);
  test::WriteFileBytes(Data(kJournalFileName), spoilt);
  Reload();
  EXPECT_EQ(Rows(lists.taskStore()), afterFirst);
  EXPECT_THAT(LogText(), HasSubstr("\n\nThe end of the queue journal Queue.jnl from byte " +
                                   std::to_string(firstEnd) + " ("));
  EXPECT_EQ(Read(kJournalFileName), whole.substr(0, firstEnd));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SpoiltEndTest,
    ::testing::Values(SpoiltEnd{"AFlippedByteInTheLastBatch",
                                [](std::string whole, uint64_t firstEnd) {
                                  whole[(firstEnd + whole.size()) / 2] ^= 0x04;
                                  return whole;
                                }},
                      SpoiltEnd{"ALastBatchOfAnotherCheckpoint",
                                [](const std::string& whole, uint64_t firstEnd) {
                                  // The same change journaled over another pair, at the same
                                  // offset.
                                  const std::vector<std::string> records = {
                                      EncodeRecord(ScanJournal(whole).records.back())};
                                  return whole.substr(0, firstEnd) +
                                         EncodeBatch(JournalHeader(IdentityOfPair("", "")),
                                                     firstEnd, records);
                                }},
                      SpoiltEnd{"ZerosAfterTheLastBatch",
                                [](const std::string& whole, uint64_t firstEnd) {
                                  return whole.substr(0, firstEnd) +
                                         std::string(whole.size() - firstEnd, '\0');
                                }}),
    [](const auto& test) { return test.param.name; });

TEST_F(JournalDamageTest, ADamagedBatchBeforeAWholeOneFailsTheLoadAndGoesAsideWithThePair) {
  std::string damaged = whole;
  damaged[static_cast<size_t>(kJournalHeaderSize + firstEnd) / 2] ^= 0x10;
  test::WriteFileBytes(Data(kJournalFileName), damaged);
  const std::string jobs = Read(kJobsFileName);
  console.answers = {true};

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text,
            kLoadError + "\n\nThe queue journal Queue.jnl is damaged at byte 36.");
  EXPECT_EQ(console.questions.size(), 1u);
  EXPECT_EQ(Read("Queue.jnl.bd1"), damaged);
  EXPECT_EQ(Read("Jobs.dat.bd1"), jobs);
  // The restored backup is the pair the journal followed, but the journal is not applied to it.
  EXPECT_EQ(Read(kJobsFileName), jobs);
  EXPECT_EQ(lists.GFL(kTaskStore, "000001-Backup", field::kStatus), "Waiting");
  EXPECT_FALSE(lists.ListItemExists(kTaskStore, "000003-Weekly"));
  EXPECT_EQ(Read(kJournalFileName), Header());
}

// A journal that does not follow the pair beside it: a later checkpoint of the same queue put
// the journal of the first one back, or a backup was copied over the pair by hand.
class OtherJournalTest : public JournalDamageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OtherJournalTest, IsNotAppliedButLoggedAndKeptAside) {
  const bool backupCopiedIn = GetParam();
  const std::string firstJobs = Read(kJobsFileName);
  lists.WIN(kTaskStore, "000001-Backup", field::kStatus, "Waiting");
  RemoveTask("000003-Weekly");
  ASSERT_TRUE(SaveQueueDatabase(database));
  // The same rows, but the passwords mix in other random characters.
  ASSERT_NE(Read(kJobsFileName), firstJobs);
  if (backupCopiedIn) {
    Append({RemovalRecord("000002-Nightly")});
    fs::copy_file(Data("Jobs.bk1"), Data(kJobsFileName), fs::copy_options::overwrite_existing);
    fs::copy_file(Data("Steps.bk1"), Data(kStepsFileName), fs::copy_options::overwrite_existing);
  } else {
    test::WriteFileBytes(Data(kJournalFileName), whole);
  }
  const std::string foreign = Read(kJournalFileName);
  fs::remove(log.FilePath());

  Reload();
  EXPECT_EQ(Rows(lists.taskStore()), pairTasks);
  ExpectLoggedOnly(kLoadError +
                   "\n\nThe queue journal Queue.jnl does not follow the Jobs.dat and Steps.dat "
                   "beside it (a pair restored or copied by hand); its changes are not applied. "
                   "It is kept as Queue.jnl.old.");
  EXPECT_EQ(Read("Queue.jnl.old"), foreign);
  EXPECT_EQ(Read(kJournalFileName), Header());
}

INSTANTIATE_TEST_SUITE_P(Ways, OtherJournalTest, ::testing::Bool(), [](const auto& test) {
  return test.param ? "ABackupCopiedOverThePair" : "TheJournalOfAnotherCheckpoint";
});

TEST_F(JournalDamageTest, AMissingOrEmptyJournalIsStartedAnew) {
  struct Case {
    std::string name;
    std::optional<std::string> journal;
    std::string logged;
  };
  const Case cases[] = {
      {"missing", std::nullopt, ""},
      {"empty", "", "ends before its header; it holds no change and is started again."},
      {"cut in its header", whole.substr(0, 20),
       "ends before its header; it holds no change and is started again."},
  };
  for (const Case& c : cases) {
    fs::remove(Data(kJournalFileName));
    if (c.journal) test::WriteFileBytes(Data(kJournalFileName), *c.journal);
    fs::remove(log.FilePath());
    Reload();
    EXPECT_EQ(lists.GFL(kTaskStore, "000001-Backup", field::kStatus), "Waiting") << c.name;
    EXPECT_EQ(lists.taskStore().RowCount(), 2) << c.name;
    EXPECT_EQ(Read(kJournalFileName), Header()) << c.name;
    if (c.logged.empty()) {
      EXPECT_EQ(LogText(), "") << c.name;
    } else {
      EXPECT_THAT(LogText(), HasSubstr(kLoadError + "\n\nThe queue journal Queue.jnl " + c.logged))
          << c.name;
    }
  }
}

TEST_F(JournalDamageTest, AFailedLoadLeavesTheCounterAndTheJournalAsTheyWere) {
  std::string damaged = whole;
  damaged[kJournalHeaderSize + 30] ^= 0x10;
  test::WriteFileBytes(Data(kJournalFileName), damaged);
  counter.SetLastJobNumber(2);
  EXPECT_FALSE(LoadQueueDatabase(database));
  EXPECT_EQ(counter.LastJobNumber(), 2);
  EXPECT_EQ(Read(kJournalFileName), damaged);
}

// An input file changed or not after its task was submitted.
struct InputFile {
  std::string name;
  std::function<void(const std::string& path)> change;
  bool there;  // after the load
};

class SubmittedFileTest : public QueueJournalTest,
                          public ::testing::WithParamInterface<InputFile> {};

TEST_P(SubmittedFileTest, TheLoadRemovesOnlyTheVeryFileATaskWasReadFrom) {
  AddWaitingTask(1, "Backup", 1);
  ASSERT_TRUE(SaveQueueDatabase(database));
  const std::string file = paths.InQueuePath + "backup.k5f";
  test::WriteFileBytes(file, "task file");
  fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
  const auto identity = platform::StateOf(file);
  ASSERT_TRUE(identity);
  AddWaitingTask(2, "Nightly", 1);
  Append({Record("000002-Nightly", {.submittedFile = RecordedInputFile{"backup.k5f", *identity}})});
  GetParam().change(file);

  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000002-Nightly"));
  EXPECT_EQ(fs::exists(file), GetParam().there);
  EXPECT_EQ(LogText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SubmittedFileTest,
    ::testing::Values(
        InputFile{"Unchanged", [](const std::string&) {}, false},
        InputFile{"WrittenAgainInPlace",
                  [](const std::string& path) { test::WriteFileBytes(path, "task file"); }, true},
        InputFile{"ANewFileUnderTheSameName",
                  [](const std::string& path) {
                    fs::remove(path);
                    test::WriteFileBytes(path, "task file");
                  },
                  true},
        InputFile{"GoneAlready", [](const std::string& path) { fs::remove(path); }, false}),
    [](const auto& test) { return test.param.name; });

TEST_F(QueueJournalTest, ASubmittedFileNameThatIsNoPlainNameTouchesNothing) {
  AddWaitingTask(1, "Backup", 1);
  ASSERT_TRUE(SaveQueueDatabase(database));
  const std::string outside = paths.QueuePath + "outside.k5f";
  test::WriteFileBytes(outside, "mine");
  const auto identity = platform::StateOf(outside);
  AddWaitingTask(2, "Nightly", 1);
  Append({Record("000002-Nightly",
                 {.submittedFile = RecordedInputFile{"../outside.k5f", *identity}})});
  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000002-Nightly"));
  EXPECT_EQ(test::ReadFileBytes(outside), "mine");
}

TEST_F(QueueJournalTest, AnAppendIsOneBatchAfterTheLastAndACheckpointStartsAnother) {
  AddWaitingTask(1, "Backup", 2);
  ASSERT_TRUE(SaveQueueDatabase(database));
  AddWaitingTask(2, "Nightly", 1);
  AddWaitingTask(3, "Weekly", 1);
  Append({Record("000002-Nightly"), Record("000003-Weekly")});
  const JournalScan first = ScanJournal(Read(kJournalFileName));
  EXPECT_EQ(first.pair, IdentityOfPair(Read(kJobsFileName), Read(kStepsFileName)));
  ASSERT_EQ(first.records.size(), 2u);
  EXPECT_EQ(first.records[1].taskKey, "000003-Weekly");
  // An empty batch writes nothing.
  Append({});
  EXPECT_EQ(Read(kJournalFileName).size(), first.goodEnd);

  ASSERT_TRUE(SaveQueueDatabase(database));
  EXPECT_EQ(Read(kJournalFileName), Header());
  RemoveTask("000001-Backup");
  Append({RemovalRecord("000001-Backup")});
  const JournalScan second = ScanJournal(Read(kJournalFileName));
  ASSERT_EQ(second.records.size(), 1u);
  EXPECT_EQ(second.records[0].kind, JournalRecord::Kind::kRemoval);

  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_FALSE(lists.ListItemExists(kTaskStore, "000001-Backup"));
  EXPECT_EQ(lists.taskStore().RowCount(), 2);
  EXPECT_EQ(lists.stepStore().RowCount(), 2);
}

TEST_F(QueueJournalTest, AnAppendFirstCompletesASwitchThatWasLeftMarked) {
  AddWaitingTask(1, "Backup", 1);
  ASSERT_TRUE(SaveQueueDatabase(database));
  Append({Record("000001-Backup")});
  // A checkpoint that failed after its commit: the new pair and journal wait under their
  // temporary names beside the marker, the old journal is still in place.
  AddWaitingTask(2, "Nightly", 1);
  const std::string token = "00112233aabbccdd";
  const std::string jobs = StoreText(lists.taskStore(), DatabaseFile::kJobs, database);
  const std::string steps = StoreText(lists.stepStore(), DatabaseFile::kSteps, database);
  test::WriteFileBytes(Data(TemporaryFileName(kJobsFileName, token)), jobs);
  test::WriteFileBytes(Data(TemporaryFileName(kStepsFileName, token)), steps);
  test::WriteFileBytes(Data(TemporaryFileName(kJournalFileName, token)),
                       JournalHeader(IdentityOfPair(jobs, steps)));
  test::WriteFileBytes(Data(SwitchMarkerName(token)), "");

  AddWaitingTask(3, "Weekly", 1);
  Append({Record("000003-Weekly")});
  EXPECT_EQ(Read(kJobsFileName), jobs);
  EXPECT_FALSE(fs::exists(Data(SwitchMarkerName(token))));
  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(lists.taskStore().RowCount(), 3);
}

// A journal that takes no appends, and why.
struct Untrusted {
  std::string name;
  std::function<void(const std::string& dataPath)> spoil;
  std::string error;
};

class UntrustedJournalTest : public QueueJournalTest,
                             public ::testing::WithParamInterface<Untrusted> {};

TEST_P(UntrustedJournalTest, TakesNoAppendUntilACheckpoint) {
  AddWaitingTask(1, "Backup", 1);
  ASSERT_TRUE(SaveQueueDatabase(database));
  Append({Record("000001-Backup")});
  GetParam().spoil(paths.DataPath);
  const bool present = fs::exists(Data(kJournalFileName));
  const std::string before = Read(kJournalFileName);

  std::string error;
  EXPECT_FALSE(journal.Append({{Record("000001-Backup")}}, error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(fs::exists(Data(kJournalFileName)), present);
  EXPECT_EQ(Read(kJournalFileName), before);

  ASSERT_TRUE(SaveQueueDatabase(database));
  EXPECT_TRUE(journal.Append({{Record("000001-Backup")}}, error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UntrustedJournalTest,
    ::testing::Values(
        Untrusted{"Missing", [](const std::string& data) { fs::remove(data + "Queue.jnl"); },
                  "Cannot open Queue.jnl: No such file or directory"},
        Untrusted{"OfAnotherPair",
                  [](const std::string& data) {
                    test::WriteFileBytes(data + "Steps.dat",
                                         test::ReadFileBytes(data + "Steps.dat") + "\r\n");
                    // Opened anew, as after a checkpoint.
                    const std::string journal = test::ReadFileBytes(data + "Queue.jnl");
                    fs::remove(data + "Queue.jnl");
                    test::WriteFileBytes(data + "Queue.jnl", journal);
                  },
                  "The queue journal Queue.jnl does not belong to Jobs.dat and Steps.dat."},
        Untrusted{"DamagedBeforeItsLastBatch",
                  [](const std::string& data) {
                    std::string journal = test::ReadFileBytes(data + "Queue.jnl");
                    // A whole batch after the damaged one, if one written elsewhere.
                    journal += journal.substr(kJournalHeaderSize);
                    journal[40] ^= 1;
                    fs::remove(data + "Queue.jnl");
                    test::WriteFileBytes(data + "Queue.jnl", journal);
                  },
                  "The queue journal Queue.jnl is damaged at byte 36."}),
    [](const auto& test) { return test.param.name; });

TEST_F(QueueJournalTest, ALoadTellsThePairItsJournalFollowsOnlyWhenItReadTheJournalWhole) {
  std::optional<PairIdentity> pair;
  // A new queue: the empty pair that its start writes.
  ASSERT_TRUE(LoadQueueDatabase(database, &pair));
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(JournalHeader(*pair), Header());

  AddWaitingTask(1, "Backup", 1);
  ASSERT_TRUE(SaveQueueDatabase(database));
  Append({Record("000001-Backup")});
  ASSERT_TRUE(LoadQueueDatabase(database, &pair));
  EXPECT_EQ(pair, IdentityOfPair(Read(kJobsFileName), Read(kStepsFileName)));

  // The end cut short: the next write is to be a checkpoint.
  Append({Record("000001-Backup")});
  const std::string whole = Read(kJournalFileName);
  fs::resize_file(Data(kJournalFileName), whole.size() - 1);
  ASSERT_TRUE(LoadQueueDatabase(database, &pair));
  EXPECT_EQ(pair, std::nullopt);
}

// What the journal is told of the pair beside it stands in for reading that pair, which at a
// large queue costs more than many appends; without it, or for another data folder, the pair
// is read.
struct PairKnowledge {
  std::string name;
  bool told;
  std::string toldFolder;
  // Spoils the pair on the disk (a hand edit) or the journal (one of another pair).
  std::string spoiled;
  bool taken;
};

class PairKnowledgeTest : public QueueJournalTest,
                          public ::testing::WithParamInterface<PairKnowledge> {};

TEST_P(PairKnowledgeTest, DecidesWhetherTheReopenedJournalTakesAppends) {
  const PairKnowledge& known = GetParam();
  AddWaitingTask(1, "Backup", 1);
  PairIdentity written;
  ASSERT_TRUE(SaveQueueDatabase(database, &written));
  const std::string dataPath = paths.DataPath;
  paths.DataPath = known.toldFolder.empty() ? dataPath : home.root() + known.toldFolder;
  journal.Follows(known.told ? std::optional(written) : std::nullopt);
  paths.DataPath = dataPath;
  if (known.spoiled == "pair") {
    test::WriteFileBytes(Data(kStepsFileName), Read(kStepsFileName) + "\r\n");
  } else if (known.spoiled == "journal") {
    fs::remove(Data(kJournalFileName));
    test::WriteFileBytes(Data(kJournalFileName), JournalHeader(IdentityOfPair("J", "S")));
  }

  std::string error;
  EXPECT_EQ(journal.Append({{Record("000001-Backup")}}, error), known.taken);
  EXPECT_EQ(error, known.taken ? ""
                               : "The queue journal Queue.jnl does not belong to Jobs.dat and "
                                 "Steps.dat.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairKnowledgeTest,
    ::testing::Values(
        PairKnowledge{"ToldOfItsPairReadsItNot", true, "", "pair", true},
        PairKnowledge{"NotToldReadsThePair", false, "", "pair", false},
        PairKnowledge{"ToldInAnotherFolderReadsThePair", true, "/elsewhere/", "pair", false},
        PairKnowledge{"ToldOfItsPairRefusesAJournalOfAnother", true, "", "journal", false}),
    [](const auto& tested) { return tested.param.name; });

// Lets the test's writes grow files only to a size, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

TEST_F(QueueJournalTest, AShortAppendFailsAndLeavesTheJournalAsItWas) {
  AddWaitingTask(1, "Backup", 1);
  ASSERT_TRUE(SaveQueueDatabase(database));
  Append({Record("000001-Backup")});
  const std::string before = Read(kJournalFileName);
  AddWaitingTask(2, "Nightly", 1);
  std::string error;
  {
    const FileSizeLimit limit(before.size() + 30);
    EXPECT_FALSE(journal.Append({{Record("000002-Nightly")}}, error));
  }
  EXPECT_EQ(error, "Cannot write Queue.jnl: File too large");
  EXPECT_EQ(Read(kJournalFileName), before);

  AddWaitingTask(3, "Weekly", 1);
  Append({Record("000002-Nightly"), Record("000003-Weekly")});
  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_EQ(lists.taskStore().RowCount(), 3);
  EXPECT_EQ(LogText(), "");
}

TEST_F(QueueJournalTest, AppendsFollowTheDataFolder) {
  AddWaitingTask(1, "Backup", 1);
  ASSERT_TRUE(SaveQueueDatabase(database));
  Append({Record("000001-Backup")});
  const std::string first = Read(kJournalFileName);
  // The queue folder changes; the save there is its first checkpoint.
  paths.QueuePath = home.root() + "/moved/";
  paths.DataPath = paths.QueuePath + "$Data/";
  fs::create_directories(paths.DataPath);
  ASSERT_TRUE(SaveQueueDatabase(database));
  Append({Record("000001-Backup")});
  EXPECT_EQ(ScanJournal(Read(kJournalFileName)).records.size(), 1u);
  EXPECT_EQ(test::ReadFileBytes(home.root() + "/queue/$Data/Queue.jnl"), first);
}

// The owner of what the disk lacks, over a queue whose checkpoint holds one task.
class QueueChangesTest : public QueueJournalTest {
 protected:
  QueueChangesTest() {
    AddWaitingTask(1, "Backup", 2);
    // The queue as a load left it: on disk, nothing changed since.
    EXPECT_TRUE(SaveQueueDatabase(database, &pair));
    changes.Loaded(pair);
    jobs = Read(kJobsFileName);
  }

  // The batches the journal holds; each is one write with its flush.
  size_t Batches() const {
    const std::string bytes = Read(kJournalFileName);
    size_t count = 0;
    for (size_t at = kJournalHeaderSize; at + 20 <= bytes.size(); ++count) {
      uint32_t length = 0;
      std::memcpy(&length, bytes.data() + at + 4, sizeof length);
      at += 20 + le32toh(length);
    }
    return count;
  }
  std::string Status(const test::ReloadedQueue& saved, const std::string& key) const {
    return saved.Task(key, field::kStatus);
  }

  QueueChanges changes{database};
  PairIdentity pair;
  std::string jobs;
};

TEST_F(QueueChangesTest, EachWriteAppendsTheTasksChangedSinceTheLastAsOneBatch) {
  // A task's own row, a step row that counts for its task, a new task and a task gone.
  lists.WIN(kTaskStore, "000001-Backup", field::kStatus, "Waiting - Hold");
  AddWaitingTask(2, "Nightly", 1);
  counter.SetLastJobNumber(2);
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Batches(), 1u);
  lists.WIN(kStepStore, StepKey("000001-Backup", 2), field::kStepStatus, "Skipped");
  AddWaitingTask(3, "Weekly", 1);
  AddWaitingTask(4, "Monthly", 1);
  RemoveTask("000002-Nightly");
  counter.SetLastJobNumber(4);
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Batches(), 2u);
  // Nothing changed since: nothing is written.
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Batches(), 2u);
  // Appended, not checkpointed.
  EXPECT_EQ(Read(kJobsFileName), jobs);

  const test::ReloadedQueue saved(paths, keys);
  ASSERT_TRUE(saved.Loaded()) << saved.LogText();
  EXPECT_EQ(Status(saved, "000001-Backup"), "Waiting - Hold");
  EXPECT_EQ(saved.Step(StepKey("000001-Backup", 2), field::kStepStatus), "Skipped");
  EXPECT_FALSE(saved.HasTask("000002-Nightly"));
  EXPECT_EQ(saved.LastTaskNumber(), 4);
  // The new tasks in the order the stores took them in.
  EXPECT_EQ(Rows(saved.lists().taskStore()), Rows(lists.taskStore()));
  EXPECT_EQ(saved.lists().stepStore().RowCount(), lists.stepStore().RowCount());
}

TEST_F(QueueChangesTest, UnnotedWritesWaitForTheCheckpointButARealChangeBesideThemIsWritten) {
  AddWaitingTask(2, "Nightly", 1);
  ASSERT_TRUE(changes.Write());
  const size_t before = Batches();
  {
    const ChangedRows::Unnoted aging(changes.taskRows());
    lists.WIN(kTaskStore, "000001-Backup", field::kQueuePriority, "000101");
    lists.WIN(kTaskStore, "000002-Nightly", field::kQueuePriority, "000101");
  }
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Batches(), before);

  {
    const ChangedRows::Unnoted aging(changes.taskRows());
    lists.WIN(kTaskStore, "000001-Backup", field::kQueuePriority, "000102");
  }
  lists.WIN(kTaskStore, "000001-Backup", field::kStatus, "Waiting - Hold");
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Batches(), before + 1);
  const test::ReloadedQueue saved(paths, keys);
  EXPECT_EQ(Status(saved, "000001-Backup"), "Waiting - Hold");
  // The record is the task's whole row as it stands, its aging with it.
  EXPECT_EQ(saved.Task("000001-Backup", field::kQueuePriority), "000102");
  EXPECT_EQ(saved.Task("000002-Nightly", field::kQueuePriority), "");

  // The checkpoint brings the aging to the disk.
  changes.CheckpointNext();
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Read(kJournalFileName), Header());
  EXPECT_EQ(test::ReloadedQueue(paths, keys).Task("000002-Nightly", field::kQueuePriority),
            "000101");
}

TEST_F(QueueChangesTest, TheJournalPastTheSizeOfItsPairAndOfTheLeastBoundIsCheckpointed) {
  // Each change of this task writes about a fifth of the least bound.
  const std::string big(QueueChanges::kLeastCheckpointBound / 5, 'x');
  lists.WIN(kStepStore, StepKey("000001-Backup", 1), field::kCommand, big);
  ASSERT_TRUE(changes.Write());
  // The pair stays small: only the least bound counts.
  ASSERT_LT(Read(kJobsFileName).size() + Read(kStepsFileName).size(),
            QueueChanges::kLeastCheckpointBound);
  int writes = 1;
  while (Read(kJournalFileName).size() <= QueueChanges::kLeastCheckpointBound) {
    lists.WIN(kTaskStore, "000001-Backup", field::kJobRC, std::to_string(writes));
    ASSERT_TRUE(changes.Write());
    ASSERT_EQ(Batches(), static_cast<size_t>(++writes));
  }
  EXPECT_EQ(writes, 5);
  EXPECT_EQ(Read(kJobsFileName), jobs);
  // Past the bound: the next write is the checkpoint, with the journal started anew.
  lists.WIN(kTaskStore, "000001-Backup", field::kJobRC, "99");
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Read(kJournalFileName), Header());
  EXPECT_NE(Read(kJobsFileName), jobs);

  // A pair bigger than the least bound lets the journal grow to the pair's size.
  AddWaitingTask(6, "Bulk", 1);
  lists.WIN(kStepStore, StepKey("000006-Bulk", 1), field::kCommand,
            std::string(3 * QueueChanges::kLeastCheckpointBound, 'y'));
  changes.CheckpointNext();
  ASSERT_TRUE(changes.Write());
  for (int n = 0; n < 6; ++n) {
    lists.WIN(kTaskStore, "000001-Backup", field::kJobRC, std::to_string(n));
    ASSERT_TRUE(changes.Write());
  }
  EXPECT_GT(Read(kJournalFileName).size(), QueueChanges::kLeastCheckpointBound);
  EXPECT_EQ(Batches(), 6u);
}

TEST_F(QueueChangesTest, AFailedAppendIsShownAndLoggedAndTheChangesWaitForACheckpoint) {
  lists.WIN(kTaskStore, "000001-Backup", field::kStatus, "Waiting - Hold");
  // Something in the journal's place that no write goes through.
  fs::remove(Data(kJournalFileName));
  fs::create_directories(Data(kJournalFileName) + "/in-the-way");
  EXPECT_FALSE(changes.Write());
  ASSERT_EQ(console.notices.size(), 1u);
  EXPECT_THAT(console.notices[0].text,
              HasSubstr("Error occurred while saving the Keldroma Server Queue Database!\n\n"
                        "Cannot open Queue.jnl: "));
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(LogText(), HasSubstr("Cannot open Queue.jnl: "));
  // The checkpoint that follows cannot put its journal there either.
  EXPECT_FALSE(changes.Write());

  fs::remove_all(Data(kJournalFileName));
  ASSERT_TRUE(changes.Write());
  EXPECT_EQ(Read(kJournalFileName), Header());
  EXPECT_EQ(Status(test::ReloadedQueue(paths, keys), "000001-Backup"), "Waiting - Hold");
}

TEST_F(QueueChangesTest, AfterALoadThatWasNotWholeTheFirstWriteIsACheckpoint) {
  const auto firstWrite = [&](bool whole) {
    changes.Loaded(whole ? std::optional(pair) : std::nullopt);
    lists.WIN(kTaskStore, "000001-Backup", field::kJobRC, whole ? "01" : "02");
    EXPECT_TRUE(changes.Write());
    return Read(kJournalFileName) == Header();
  };
  EXPECT_FALSE(firstWrite(true));
  EXPECT_TRUE(firstWrite(false));
  // Emptied stores leave nothing to tell apart: the whole queue is written.
  lists.taskStore().Clear();
  lists.stepStore().Clear();
  AddWaitingTask(5, "Fresh", 1);
  EXPECT_TRUE(changes.Write());
  EXPECT_EQ(Read(kJournalFileName), Header());
  EXPECT_FALSE(test::ReloadedQueue(paths, keys).HasTask("000001-Backup"));
}

TEST_F(QueueChangesTest, ASubmittedTasksRecordNamesItsFileForTheLoadToRemove) {
  const std::string file = paths.InQueuePath + "nightly.k5f";
  test::WriteFileBytes(file, "task file");
  const auto state = platform::StateOf(file);
  ASSERT_TRUE(state);
  AddWaitingTask(2, "Nightly", 1);
  changes.NoteSubmittedFile("000002-Nightly", {"nightly.k5f", *state});
  ASSERT_TRUE(changes.Write());
  const JournalScan scan = ScanJournal(Read(kJournalFileName));
  ASSERT_EQ(scan.records.size(), 1u);
  EXPECT_EQ(scan.records[0].submittedFile, (RecordedInputFile{"nightly.k5f", *state}));

  // A checkpoint that takes a submit in starts its journal with the submit's record.
  const std::string weekly = paths.InQueuePath + "weekly.k5f";
  test::WriteFileBytes(weekly, "another task file");
  const auto weeklyState = platform::StateOf(weekly);
  AddWaitingTask(3, "Weekly", 1);
  changes.NoteSubmittedFile("000003-Weekly", {"weekly.k5f", *weeklyState});
  changes.CheckpointNext();
  ASSERT_TRUE(changes.Write());
  const JournalScan after = ScanJournal(Read(kJournalFileName));
  ASSERT_EQ(after.records.size(), 1u);
  EXPECT_EQ(after.records[0].taskKey, "000003-Weekly");
  EXPECT_EQ(after.records[0].submittedFile, (RecordedInputFile{"weekly.k5f", *weeklyState}));

  // A crash before the files went: the load finds both tasks and removes the weekly file.
  ASSERT_TRUE(LoadQueueDatabase(database));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000003-Weekly"));
  EXPECT_FALSE(fs::exists(weekly));
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace k5
