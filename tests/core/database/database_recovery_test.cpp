/*
 * Takes LoadQueueDatabaseWithRecovery through damaged, missing and unrestorable files and checks
 * its messages, its questions and what lies in the data folder afterwards. A failed load reports
 * its error, sets the database files aside under the number of the attempt and moves the newer
 * usable backup generation into their place. Only then is the user asked whether to load it, and a
 * yes starts the next attempt. The fixture makes its files with real saves, and the tests then
 * spoil some of them and queue the answers in the console. Throughout, the result is true only
 * when the first load succeeds.
 */
#include "core/database/database_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/journal/journal_format.h"
#include "core/database/queue_database.h"
#include "core/database/task_counter.h"
#include "core/store/store_fields.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_random_source.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kLoadError = "Error occurred while loading the Keldroma Server Queue Database!";
const std::string kNoBackup =
    "There are no backup files to restore the database.\n\nKeldroma Server Queue was deleted.\n\n"
    "Old database files can be found under *.bd1.\n\nKeldroma Server Queue will be stopped.";
const std::string kQuestion =
    "Do you want to load a backup copy of Keldroma Server Queue Database?\n\n"
    "If you choose NO the database will be deleted!\n\n"
    "If you choose YES Keldroma Server Queue will be stopped.\n\n"
    "NOTE: A backup copy may not be an exact copy of original database!!!";
// The load refuses these bytes with "Invalid database entry." Tests append a digit to tell several
// damaged files apart once they have been set aside.
const std::string kDamaged = "<JOB>\r\n";

class DatabaseRecoveryTest : public test::QueueFixture {
 protected:
  DatabaseRecoveryTest() { fs::create_directories(paths.DataPath); }

  std::string Data(const std::string& name) const { return paths.DataPath + name; }
  std::string Read(const std::string& name) const { return test::ReadFileBytes(Data(name)); }

  // Saves a queue of one task and gives its Jobs.dat.
  std::string SaveQueueOf(const std::string& taskName) {
    // Both stores are emptied first, so each save holds a single task. Its number is the same each
    // time, and the name in the key, as in "000001-Old", tells the queues apart.
    lists.taskStore().Clear();
    lists.stepStore().Clear();
    const std::string key = "000001-" + taskName;
    AddTask(key, taskName,
            {{field::kID, "000001"},
             {field::kDomain, "DOM"},
             {field::kUserName, "ann"},
             {field::kJobReport, "Report"},
             {field::kStatus, "Waiting"}});
    AddStep(key, 1, {{field::kParent, key}});
    EXPECT_TRUE(SaveQueueDatabase(database));
    return Read("Jobs.dat");
  }

  // Generation 1 holds the queue of task "Old", generation 2 the newer one of "New", and the
  // database a queue of "Now"; generation 2 is the newer by a nanosecond.
  void SaveThreeQueues() {
    older = SaveQueueOf("Old");
    // The step backup has to be read now, because the third save overwrites generation 1. The task
    // backup needs no such reading, as it is a copy of the Jobs.dat that SaveQueueOf returns.
    const std::string olderSteps = Read("Steps.bk1");
    newer = SaveQueueOf("New");
    SaveQueueOf("Now");
    // The third save wrote generation 1 again; it gets the first queue back.
    test::WriteFileBytes(Data("Jobs.bk1"), older);
    test::WriteFileBytes(Data("Steps.bk1"), olderSteps);
    const auto now = fs::file_time_type::clock::now();
    // Putting the files back gave generation 1 the latest time, so the order is set by hand. Only
    // the Jobs files need it, since the times of the step backups do not count.
    fs::last_write_time(Data("Jobs.bk1"), now - 1ns);
    fs::last_write_time(Data("Jobs.bk2"), now);
    // With the stores empty and the log gone, whatever a test finds there later comes from the
    // load and not from these saves.
    lists.taskStore().Clear();
    lists.stepStore().Clear();
    fs::remove(log.FilePath());
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& message : console.messages) texts.push_back(message.text);
    return texts;
  }

  std::string LoadError(const std::string& description) const {
    return kLoadError + "\n\n" + description;
  }

  CipherKeys keys = CipherKeys::BuiltIn();
  test::ScriptedRandomSource random{{3, 5, 8, 13}};
  // The same DatabaseBackups object serves the three saves and the load after them, as it would
  // within one running server.
  TaskCounter counter;
  DatabaseBackups backups;
  DatabaseContext database{lists, paths,  settings, log,     console,
                           keys,  random, context,  counter, backups};
  std::string older;
  std::string newer;
};

TEST_F(DatabaseRecoveryTest, ACleanLoadRenamesAndAsksNothing) {
  SaveThreeQueues();
  EXPECT_TRUE(LoadQueueDatabaseWithRecovery(database));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000001-Now"));
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(console.questions, IsEmpty());
  EXPECT_FALSE(fs::exists(Data("Jobs.dat.bd1")));
  // A load that succeeds must not use up a backup, so the newer generation is still in its place.
  EXPECT_EQ(Read("Jobs.bk2"), newer);
}

TEST_F(DatabaseRecoveryTest, WithoutBackupsTheFilesAreSetAsideAndTheQueueIsGone) {
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  test::WriteFileBytes(Data("Steps.dat"), "steps");
  // A set-aside copy of an earlier start-up with the same attempt number is replaced.
  test::WriteFileBytes(Data("Jobs.dat.bd1"), "earlier");

  // With no generation to offer there is nothing to ask. The load error is followed by the notice
  // that the queue was deleted, and both files are found only under their .bd1 names.
  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  EXPECT_THAT(MessageTexts(), ElementsAre(LoadError("Invalid database entry."), kNoBackup));
  EXPECT_EQ(console.messages[1].icon, MessageIcon::kExclamation);
  EXPECT_EQ(console.messages[1].title, kAppTitle);
  EXPECT_THAT(console.questions, IsEmpty());
  EXPECT_EQ(Read("Jobs.dat.bd1"), kDamaged);
  EXPECT_EQ(Read("Steps.dat.bd1"), "steps");
  EXPECT_FALSE(fs::exists(Data("Jobs.dat")));
  EXPECT_FALSE(fs::exists(Data("Steps.dat")));
}

TEST_F(DatabaseRecoveryTest, YesTwiceTriesTheNewerThenTheOlderGeneration) {
  SaveThreeQueues();
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  test::WriteFileBytes(Data("Jobs.bk2"), kDamaged + "2");
  test::WriteFileBytes(Data("Jobs.bk1"), kDamaged + "1");
  // Writing the damaged backups made generation 1 the latest, so the times are set again to have
  // generation 2 tried first.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(Data("Jobs.bk1"), now - 1ns);
  fs::last_write_time(Data("Jobs.bk2"), now);
  console.answers = {true, true};

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  const std::string invalid = LoadError("Invalid database entry.");
  // The database fails and becomes .bd1, generation 2 is restored, fails and becomes .bd2, and
  // generation 1 ends as .bd3. That makes three load errors and two questions, and the last
  // message says that no backup is left.
  EXPECT_THAT(MessageTexts(), ElementsAre(invalid, invalid, invalid, kNoBackup));
  ASSERT_EQ(console.questions.size(), 2u);
  EXPECT_EQ(console.questions[0].text, kQuestion);
  EXPECT_EQ(console.questions[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(console.questions[0].title, kAppTitle);
  EXPECT_EQ(Read("Jobs.dat.bd1"), kDamaged);
  EXPECT_EQ(Read("Jobs.dat.bd2"), kDamaged + "2");
  EXPECT_EQ(Read("Jobs.dat.bd3"), kDamaged + "1");
  EXPECT_EQ(lists.taskStore().RowCount(), 0);
}

TEST_F(DatabaseRecoveryTest, AGoodOlderGenerationLoadsButTheResultStaysFalse) {
  SaveThreeQueues();
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  test::WriteFileBytes(Data("Jobs.bk2"), kDamaged);
  // Generation 1 still has its earlier time from SaveThreeQueues, so generation 2 stays the newer
  // one and is tried first.
  fs::last_write_time(Data("Jobs.bk2"), fs::file_time_type::clock::now());
  console.answers = {true, true};

  // The result tells that the database itself did not load. It stays false even though the older
  // generation is in the stores at the end.
  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  EXPECT_EQ(console.questions.size(), 2u);
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000001-Old"));
  EXPECT_EQ(Read("Jobs.dat"), older);
  // A restore moves the backup files instead of copying them, so both generations are used up
  // after two attempts.
  EXPECT_FALSE(fs::exists(Data("Jobs.bk1")));
  EXPECT_FALSE(fs::exists(Data("Jobs.bk2")));
}

TEST_F(DatabaseRecoveryTest, NoLeavesTheRestoredGenerationInPlaceAndTheStoresEmpty) {
  SaveThreeQueues();
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  console.answers = {false};

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  EXPECT_EQ(console.questions.size(), 1u);
  EXPECT_THAT(MessageTexts(), ElementsAre(LoadError("Invalid database entry.")));
  EXPECT_EQ(lists.taskStore().RowCount(), 0);
  // The restore comes before the question, so after a no the newer generation already lies in the
  // place of the database. It is merely not loaded, and the older generation remains as a backup.
  EXPECT_EQ(Read("Jobs.dat"), newer);
  EXPECT_FALSE(fs::exists(Data("Jobs.bk2")));
  EXPECT_EQ(Read("Jobs.bk1"), older);
}

// A generation that cannot be restored stays as it was, and the other one is offered before
// a later save can write over it.
TEST_F(DatabaseRecoveryTest, AGenerationWithoutItsStepBackupGivesWayToTheOther) {
  SaveThreeQueues();
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  fs::remove(Data("Steps.bk2"));
  console.answers = {true};

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  EXPECT_THAT(MessageTexts(), ElementsAre(LoadError("Invalid database entry.")));
  ASSERT_EQ(console.questions.size(), 1u);
  EXPECT_EQ(console.questions[0].text, kQuestion);
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000001-Old"));
  EXPECT_EQ(Read("Jobs.dat"), older);
  // The missing step file must be noticed before anything is moved. Otherwise Jobs.bk2 would be
  // gone, or would lie as Jobs.dat beside steps of another queue.
  EXPECT_EQ(Read("Jobs.bk2"), newer);
  EXPECT_FALSE(fs::exists(Data("Jobs.bk1")));
  EXPECT_EQ(Read("Jobs.dat.bd1"), kDamaged);
}

TEST_F(DatabaseRecoveryTest, NoGenerationThatCanBeRestoredFailsSilently) {
  SaveThreeQueues();
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  fs::remove(Data("Steps.bk1"));
  fs::remove(Data("Steps.bk2"));

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  // The notice about missing backups does not appear, because the two Jobs backups are still
  // there. The database has been set aside by then, so no Jobs.dat remains.
  EXPECT_THAT(MessageTexts(), ElementsAre(LoadError("Invalid database entry.")));
  EXPECT_THAT(console.questions, IsEmpty());
  EXPECT_FALSE(fs::exists(Data("Jobs.dat")));
  EXPECT_EQ(Read("Jobs.bk1"), older);
  EXPECT_EQ(Read("Jobs.bk2"), newer);
}

// The newer generation loads no better than the database; the older one cannot be restored.
TEST_F(DatabaseRecoveryTest, AnUnrestorableOlderGenerationEndsTheRecovery) {
  SaveThreeQueues();
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  test::WriteFileBytes(Data("Jobs.bk2"), kDamaged + "2");
  // Rewriting the file changed its time, which is set again so that generation 2 is clearly the
  // newer one.
  fs::last_write_time(Data("Jobs.bk2"), fs::file_time_type::clock::now());
  fs::remove(Data("Steps.bk1"));
  console.answers = {true, true};

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  const std::string invalid = LoadError("Invalid database entry.");
  EXPECT_THAT(MessageTexts(), ElementsAre(invalid, invalid));
  // The second answer is never used: generation 1 lacks its step file, so the recovery ends before
  // it could ask again.
  EXPECT_EQ(console.questions.size(), 1u);
  EXPECT_EQ(Read("Jobs.dat.bd2"), kDamaged + "2");
  EXPECT_EQ(Read("Jobs.bk1"), older);
}

TEST_F(DatabaseRecoveryTest, AMissingDatabaseBesideBackupsIsOfferedTheNewerOne) {
  SaveThreeQueues();
  fs::remove(Data("Jobs.dat"));
  fs::remove(Data("Steps.dat"));
  console.answers = {true};

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  // Missing files beside existing backups count as a failed load and not as a new, empty queue.
  // There is nothing to set aside either, so no .bd1 file appears.
  EXPECT_THAT(MessageTexts(), ElementsAre(LoadError("Part of database is missing.")));
  EXPECT_EQ(console.questions.size(), 1u);
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000001-New"));
  EXPECT_FALSE(fs::exists(Data("Jobs.dat.bd1")));
}

TEST_F(DatabaseRecoveryTest, ASetAsideNameThatCannotBeFreedReplacesNothing) {
  SaveThreeQueues();
  test::WriteFileBytes(Data("Jobs.dat"), kDamaged);
  // A folder with something in it cannot be removed by a plain delete nor replaced by a renamed
  // file, so the name for the first set-aside copy stays taken.
  fs::create_directories(Data("Jobs.dat.bd1/kept"));

  EXPECT_FALSE(LoadQueueDatabaseWithRecovery(database));
  EXPECT_THAT(MessageTexts(), ElementsAre(LoadError("Invalid database entry.")));
  EXPECT_THAT(console.questions, IsEmpty());
  EXPECT_EQ(Read("Jobs.dat"), kDamaged);
  EXPECT_TRUE(fs::exists(Data("Jobs.dat.bd1/kept")));
  // The restore would have had to replace Jobs.dat; the backups stay where they are.
  EXPECT_EQ(Read("Jobs.bk2"), newer);
  EXPECT_EQ(Read("Jobs.bk1"), older);
}

// What interrupted writes of the backups, the counter, the class table and the log left goes;
// names that only look alike, and a marked switch of the pair, stay for what they are.
TEST_F(DatabaseRecoveryTest, TheLoadRemovesOnlyTheServersStaleTemporaries) {
  SaveThreeQueues();
  // The names that go consist of one of the server's own file names, ".tmp-" and exactly six
  // letters or digits.
  const std::vector<std::string> stale = {"Jobs.bk1.tmp-Ab12Cd",   "Steps.bk2.tmp-zzzzzz",
                                          "TaskNO.dat.tmp-000000", "Classes.dat.tmp-aB3dE9",
                                          "SrvLog.txt.tmp-QwErTy", "Queue.jnl.tmp-a1B2c3"};
  // Each of these breaks the pattern in one way, for example with five or seven characters at the
  // end, a dot among them, an unknown file name such as Jobs.bk3 or something after the six
  // characters.
  const std::vector<std::string> others = {"Jobs.bk1.backup",         "Classes.dat.tmp-Ab12C",
                                           "Classes.dat.tmp-Ab12Cde", "notes.txt.tmp-Ab12Cd",
                                           "Jobs.bk3.tmp-Ab12Cd",     "SrvLog.txt.tmp-Ab.2Cd",
                                           "Classes.dat.Ab12Cd",      "TaskNO.dat.tmp-Ab12Cd.old"};
  for (const std::string& name : stale) test::WriteFileBytes(Data(name), "half");
  for (const std::string& name : others) test::WriteFileBytes(Data(name), "mine");
  // The name fits the pattern, but only files may be removed, so a folder has to stay.
  fs::create_directory(Data("Jobs.bk2.tmp-Ab12Cd"));
  // A save that had committed its pair when it was cut off.
  const std::string token = "0123abcd4567ef89";
  test::WriteFileBytes(Data(TemporaryFileName(kJobsFileName, token)), older);
  test::WriteFileBytes(Data(TemporaryFileName(kStepsFileName, token)), Read("Steps.bk1"));
  // The journal's header has to carry the identity of the very pair it is switched in with. The
  // check that the log does not mention Queue.jnl relies on this match.
  test::WriteFileBytes(Data(TemporaryFileName(kJournalFileName, token)),
                       JournalHeader(IdentityOfPair(older, Read("Steps.bk1"))));
  // The marker is what makes the switch count as committed. The load then has to finish it, which
  // is why the task "Old" is expected in the stores and not the "Now" of the saved database.
  test::WriteFileBytes(Data(SwitchMarkerName(token)), "");

  EXPECT_TRUE(LoadQueueDatabaseWithRecovery(database));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000001-Old"));
  EXPECT_THAT(LogText(), Not(HasSubstr("Queue.jnl")));
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(Data(name))) << name;
  for (const std::string& name : others) EXPECT_EQ(Read(name), "mine") << name;
  EXPECT_TRUE(fs::is_directory(Data("Jobs.bk2.tmp-Ab12Cd")));
  EXPECT_FALSE(fs::exists(Data(SwitchMarkerName(token))));
}

}  // namespace
}  // namespace k5
