/*
 * Drives a ServerTask against a server queue laid out in a temporary home folder, and checks its
 * answers together with the rows in the lists, the files on disk, the console and the log. The
 * fixture places the queue and creates the list columns before it builds the task; tests then
 * write rows straight into the stores or drop files into the input queue folder. Holding,
 * resuming, submitting and a granted logon answer through closures collected in `posted`, so a
 * test has to run those before it reads the answer. To tell a saved change from one that is only
 * in memory, tests load the queue folder again as a separate ReloadedQueue.
 */
#include "intake/server_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/database/journal/journal_format.h"
#include "core/folders/task_folder.h"
#include "core/server.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "engine/queue_engine.h"
#include "intake/logon_rule.h"
#include "platform/file_identity.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/granting_logon_service.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/posted_closures.h"
#include "tests/support/reloaded_queue.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/server_queue.h"
#include "tests/support/task_file_fixture.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A queue held by the server as the program holds it, with its input queue folder.
class ServerTaskTest : public ::testing::Test {
 protected:
  // The order matters: the queue folder and the list columns have to be there before a test adds
  // rows, and the task is built last because it is handed the server, engine, console and logon
  // that the other members provide.
  ServerTaskTest() {
    test::PlaceServerQueue(server, home.root());
    CreateListColumns(server.lists(), server.settings(), console);
    task = std::make_unique<ServerTask>(server, engine, console, logon, posted.Post());
  }

  // A queued task with its run folder; the fields are written in order.
  void AddTask(const std::string& taskKey,
               const std::vector<std::pair<std::string_view, std::string>>& fields) {
    QueueLists& lists = server.lists();
    lists.taskStore().AddRow(taskKey, "Nightly");
    // Tasks added by one test share this folder. A second call is fine, since create_directories
    // does not fail on a folder that already exists.
    const std::string runFolder = home.root() + "/run";
    fs::create_directories(runFolder);
    lists.WIN(kTaskStore, taskKey, field::kRF, runFolder);
    // One step, as every task file brings at least one.
    lists.WIN(kTaskStore, taskKey, field::kAllSteps, "0001");
    // The step is described from both sides: the task's kAllSteps lists it as "0001", and the step
    // row names its task in kParent. Step number 1 here has to stay in line with that list.
    lists.stepStore().AddRow(StepKey(taskKey, 1), StepText(1));
    lists.WIN(kStepStore, StepKey(taskKey, 1), field::kParent, taskKey);
    // Written after the defaults above, so a test can replace the run folder or the step list by
    // passing those fields itself.
    for (const auto& [key, value] : fields) lists.WIN(kTaskStore, taskKey, key, value);
  }
  std::string Task(const std::string& taskKey, std::string_view field) {
    return server.lists().GFL(kTaskStore, taskKey, field);
  }
  std::string LogText() { return test::ReadFileBytes(server.log().FilePath()); }
  std::string InQueue(const std::string& name) { return server.paths().InQueuePath + name; }
  // The answer of a call that changes the queue, once the posted closures have run; none
  // when none came.
  std::optional<bool> AnswerOf(
      const std::function<void(const std::string&, ServerTask::ChangeDone)>& member,
      const std::string& taskKey) {
    // The callback writes to this local by reference, so it must have run before the function
    // returns; RunAll sees to that. An answer given at once and one given by a posted closure look
    // the same here, which is why tests about the moment of the answer call the task directly.
    std::optional<bool> answer;
    member(taskKey, [&answer](bool accepted) { answer = accepted; });
    posted.RunAll();
    return answer;
  }
  std::optional<bool> Hold(const std::string& taskKey) {
    return AnswerOf([&](const std::string& key, auto done) { task->HoldTask(key, done); }, taskKey);
  }
  std::optional<bool> Resume(const std::string& taskKey) {
    return AnswerOf([&](const std::string& key, auto done) { task->ResumeTask(key, done); },
                    taskKey);
  }
  // As a restart would load it.
  std::string SavedStatus(const std::string& taskKey) {
    // Loads from the files under the server's paths and not from the server's lists, so a change
    // that was never saved shows its old status here.
    const test::ReloadedQueue saved(server.paths());
    EXPECT_TRUE(saved.Loaded()) << saved.LogText();
    return saved.Task(taskKey, field::kStatus);
  }

  test::TempHome home;
  Server server{std::make_unique<test::MemorySettingsStore>(), StartupResult{},
                std::make_unique<test::ScriptedStepRunner>()};
  test::FakeConsoleView console;
  QueueEngine engine{server, console};
  test::GrantingLogonService logon;
  test::PostedClosures posted;
  // Declared last and therefore destroyed first, while the server, engine, console, logon and
  // posted closures it was built with still exist.
  std::unique_ptr<ServerTask> task;
};

TEST_F(ServerTaskTest, KeyWithoutRowGivesFalseAndChangesNothing) {
  AddTask("000001-Nightly", {{field::kStatus, "Waiting"}, {field::kRepCancel, "1"}});
  // The four calls are brought to one signature so that the same keys can be run through each. For
  // Hold and Resume, value_or(true) turns a missing answer into true, so a callback that never
  // runs fails the check instead of passing as a refusal.
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> members = {
      {"TaskExist", [&](const std::string& key) { return task->TaskExist(key); }},
      {"HoldTask", [&](const std::string& key) { return Hold(key).value_or(true); }},
      {"ResumeTask", [&](const std::string& key) { return Resume(key).value_or(true); }},
      {"CancelTask", [&](const std::string& key) { return task->CancelTask(key); }},
  };
  for (const auto& [name, member] : members) {
    SCOPED_TRACE(name);
    // Keys differ from the row's in the number, the name, or by a letter's case.
    for (const std::string key : {"000002-Nightly", "000001-Nightl", "000001-nightly", ""}) {
      EXPECT_FALSE(member(key)) << key;
    }
  }
  EXPECT_EQ(server.lists().taskStore().RowCount(), 1);
  EXPECT_EQ(Task("000001-Nightly", field::kStatus), "Waiting");
  EXPECT_EQ(Task("000001-Nightly", field::kRepCancel), "1");
  // An unknown key is refused quietly: the console is not refreshed and nothing is logged.
  EXPECT_EQ(console.refreshes, 0);
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(ServerTaskTest, HoldAndResumeAreAnsweredOnceTheChangeIsOnDisk) {
  AddTask("000001-Nightly", {{field::kStatus, "Waiting"}});
  EXPECT_TRUE(task->TaskExist("000001-Nightly"));
  std::optional<bool> held;
  // Called directly and not through Hold(), to see the state between the call and its answer. The
  // check inside the callback reads the disk at the very moment of the answer, so answering before
  // the save would fail it.
  task->HoldTask("000001-Nightly", [&](bool answer) {
    held = answer;
    EXPECT_EQ(SavedStatus("000001-Nightly"), "Waiting - Hold");
  });
  // The row changes within the call itself; only the answer waits for the posted closures.
  EXPECT_EQ(Task("000001-Nightly", field::kStatus), "Waiting - Hold");
  EXPECT_FALSE(held.has_value());
  posted.RunAll();
  EXPECT_EQ(held, true);

  EXPECT_EQ(Resume("000001-Nightly"), true);
  EXPECT_EQ(Task("000001-Nightly", field::kStatus), "Waiting");
  EXPECT_EQ(SavedStatus("000001-Nightly"), "Waiting");
  // Nothing is held any more, and nothing to save.
  EXPECT_EQ(Resume("000001-Nightly"), false);
}

TEST_F(ServerTaskTest, ChangesThatCannotBeSavedAreAnsweredFalse) {
  AddTask("000001-Nightly", {{field::kStatus, "Waiting"}});
  AddTask("000002-Nightly", {{field::kStatus, "Waiting"}});
  // A folder in the place of the database: every save fails.
  fs::create_directories(server.paths().DataPath + "Jobs.dat/in-the-way");

  // A failed save does not take the change back: the answer is false, yet the row in memory stays
  // on hold.
  EXPECT_EQ(Hold("000001-Nightly"), false);
  EXPECT_EQ(Task("000001-Nightly", field::kStatus), "Waiting - Hold");
  EXPECT_FALSE(task->CancelTask("000002-Nightly"));
  // The failure reaches the console as a notice and not as a message.
  EXPECT_THAT(console.messages, IsEmpty());
  EXPECT_THAT(console.notices, ::testing::Not(IsEmpty()));
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while saving the Keldroma Server Queue"));

  fs::remove_all(server.paths().DataPath + "Jobs.dat");
  // With the folder gone the same call succeeds, although the row is already on hold in memory.
  // The status is not given a second " - Hold", and the answer is true because the change now
  // reaches the disk.
  EXPECT_EQ(Hold("000001-Nightly"), true);
  EXPECT_EQ(SavedStatus("000001-Nightly"), "Waiting - Hold");
}

TEST_F(ServerTaskTest, CancelClearsRepCancelOfARepeatingTaskFirst) {
  AddTask("000007-Nightly", {{field::kStatus, "Ready"}, {field::kRepCancel, "1"}});
  // CancelTask returns its result directly, so no posted closures have to run before the row is
  // checked.
  EXPECT_TRUE(task->CancelTask("000007-Nightly"));
  EXPECT_EQ(Task("000007-Nightly", field::kRepCancel), "0");
  EXPECT_EQ(Task("000007-Nightly", field::kStatus), status::kCompleteCancelled);
  // A finished task cannot be cancelled again.
  EXPECT_FALSE(task->CancelTask("000007-Nightly"));
}

TEST_F(ServerTaskTest, SubmittedTaskGetsItsInfoFileRewritten) {
  test::WriteFileBytes(InQueue("keldroma.k5f"), test::TaskFileFixture("keldroma.k5f"));

  std::optional<bool> accepted;
  task->SubmitTask("keldroma.k5f", [&accepted](bool answer) { accepted = answer; });
  // Answered once the save that holds the task is done.
  EXPECT_FALSE(accepted.has_value());
  posted.RunAll();
  ASSERT_EQ(accepted, true);
  EXPECT_FALSE(fs::exists(InQueue("keldroma.k5f")));
  // The number is 000001 because no task was added before; the rest of the key is the task's name
  // from the submitted file.
  const std::string key = "000001-Nightly Backup";
  ASSERT_TRUE(task->TaskExist(key));
  const std::string infoFile = Task(key, field::kRF) + "/Info.v4i";
  // remove returns true only if there was something to remove, so this also proves that submitting
  // had already written the info file. The file found afterwards can then only come from
  // WriteTaskInfo.
  ASSERT_TRUE(fs::remove(infoFile));
  EXPECT_TRUE(task->WriteTaskInfo(key));
  EXPECT_THAT(test::ReadFileBytes(infoFile), HasSubstr("Nightly Backup"));
  EXPECT_FALSE(task->WriteTaskInfo("000002-Nightly Backup"));
}

TEST_F(ServerTaskTest, ChangesInOneTurnShareOneAppendThatNamesTheSubmittedFile) {
  AddTask("000001-Nightly", {{field::kStatus, "Waiting"}});
  AddTask("000002-Nightly", {{field::kStatus, "Waiting"}});
  // The two rows were added without the counter, so it is moved past them by hand. The submitted
  // task then gets number 3 and cannot collide with theirs.
  server.taskCounter().SetLastJobNumber(2);
  // A full save first, so that the journal holds nothing but its header and everything found in it
  // later comes from the three calls below.
  ASSERT_TRUE(engine.SaveQueueDatabase());
  const std::string jobs = test::ReadFileBytes(server.paths().DataPath + "Jobs.dat");
  const std::string journalPath = server.paths().DataPath + "Queue.jnl";
  ASSERT_EQ(test::ReadFileBytes(journalPath).size(), kJournalHeaderSize);
  test::WriteFileBytes(InQueue("keldroma.k5f"), test::TaskFileFixture("keldroma.k5f"));
  // As the load will find it after a crash before its removal.
  const auto read = platform::StateOf(InQueue("keldroma.k5f"));
  ASSERT_TRUE(read);

  std::vector<bool> answers;
  const auto answer = [&answers](bool accepted) { answers.push_back(accepted); };
  // No posted closure runs between the three calls, which is what makes them one turn. Running
  // them in between would let the first change be saved on its own.
  task->HoldTask("000001-Nightly", answer);
  task->SubmitTask("keldroma.k5f", answer);
  task->HoldTask("000002-Nightly", answer);
  posted.RunAll();
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
  // One batch, appended: the pair is as the checkpoint wrote it.
  EXPECT_EQ(test::ReadFileBytes(server.paths().DataPath + "Jobs.dat"), jobs);
  const std::string journal = test::ReadFileBytes(journalPath);
  const JournalScan scan = ScanJournal(journal);
  ASSERT_EQ(scan.records.size(), 3u);
  // A batch is its 20 bytes, then its records with their lengths.
  size_t records = 0;
  for (const JournalRecord& record : scan.records) records += 4 + EncodeRecord(record).size();
  // The 20 bytes are counted once. Three separate appends would hold the same records but come to
  // 60 bytes of batch heads, 40 more than expected here.
  EXPECT_EQ(journal.size(), kJournalHeaderSize + 20 + records);
  const std::string submitted = "000003-Nightly Backup";
  for (const JournalRecord& record : scan.records) {
    // Comparing the two conditions checks both directions: the submitted task's record names a
    // file, and the records of the two held tasks name none.
    EXPECT_EQ(record.submittedFile.has_value(), record.taskKey == submitted) << record.taskKey;
    if (record.submittedFile) {
      EXPECT_EQ(*record.submittedFile, (RecordedInputFile{"keldroma.k5f", *read}));
    }
  }
  EXPECT_FALSE(fs::exists(InQueue("keldroma.k5f")));

  // Jobs.dat was just shown to be unchanged, so the hold, the new task and the last number 3 can
  // only have been read back from the journal.
  const test::ReloadedQueue saved(server.paths());
  EXPECT_EQ(saved.Task("000002-Nightly", field::kStatus), "Waiting - Hold");
  EXPECT_TRUE(saved.HasTask(submitted));
  EXPECT_EQ(saved.LastTaskNumber(), 3);
}

TEST_F(ServerTaskTest, RequestPathMustNameARequestFileOfTheInputQueue) {
  const std::string outside = home.root() + "/elsewhere/";
  fs::create_directories(outside);
  fs::create_directories(InQueue("folder.urf"));
  test::WriteFileBytes(outside + "a.urf", "x");
  test::WriteFileBytes(outside + "target", "x");
  // The link has the right ending and lies in the right folder, but points to a file outside. It
  // must be refused as a link, and its target must survive.
  fs::create_symlink(outside + "target", InQueue("link.urf"));
  // The input queue folder through a link of its own.
  fs::create_directory_symlink(server.paths().InQueuePath, home.root() + "/inq-link");

  struct Case {
    std::string name;
    std::string create;  // made in the input queue folder before the call, "" for none
    std::string path;
    bool result;
    bool remains;  // the file or folder at `path` is there afterwards
  };
  const std::string inQ = server.paths().InQueuePath;
  // A path is judged by the folder it leads to and not by its spelling, so doubled slashes, parent
  // steps and a linked folder are accepted. The last part has to be a regular file directly in
  // that folder, with the ending in small or capital letters.
  const std::vector<Case> cases = {
      {"plain", "a.urf", inQ + "a.urf", true, false},
      {"doubled slash", "b.urf", server.paths().QueuePath + "$InQ//b.urf", true, false},
      {"through a parent step", "c.urf", inQ + "../$InQ/c.urf", true, false},
      {"through a link", "d.urf", home.root() + "/inq-link/d.urf", true, false},
      {"other ending", "f.txt", inQ + "f.txt", false, true},
      {"ending in capitals", "g.URF", inQ + "g.URF", true, false},
      {"gone", "", inQ + "gone.urf", false, false},
      {"outside the input queue", "", outside + "a.urf", false, true},
      {"in a folder below", "", inQ + "folder.urf/h.urf", false, false},
      {"a folder", "", inQ + "folder.urf", false, true},
      {"a link", "", inQ + "link.urf", false, true},
      {"relative", "", "a.urf", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.create.empty()) test::WriteFileBytes(InQueue(c.create), "x");
    EXPECT_EQ(task->RaiseChkIfReq(c.path), c.result);
    std::error_code error;
    // symlink_status does not follow links, so for link.urf this looks at the link itself and not
    // at its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path, error)), c.remains);
  }
  EXPECT_TRUE(fs::exists(outside + "target"));
  // Refused paths leave no trace in the log, unlike the folders refused by MkV4Dir.
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(ServerTaskTest, EmptyRequestNameHandlesTheWholeInputQueue) {
  test::WriteFileBytes(InQueue("a.urf"), "x");
  test::WriteFileBytes(InQueue(".x.urf"), "x");
  test::WriteFileBytes(InQueue("task.k5f"), "x");
  // An empty name is no error but stands for the whole folder. Request files are used up, while
  // names starting with a dot and task files stay where they are.
  EXPECT_TRUE(task->RaiseChkIfReq(""));
  EXPECT_FALSE(fs::exists(InQueue("a.urf")));
  EXPECT_TRUE(fs::exists(InQueue(".x.urf")));
  EXPECT_TRUE(fs::exists(InQueue("task.k5f")));
}

TEST_F(ServerTaskTest, FoldersAreMadeInTheTasksPartOfTheQueueOnly) {
  const std::string queue = server.paths().QueuePath;
  const std::string outside = home.root() + "/elsewhere";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, queue + "out-link");
  fs::create_directory_symlink(server.paths().DataPath, queue + "data-link");
  test::WriteFileBytes(queue + "a-file", "x");
  // Named like the mark of a save under way, it would stop every later save and load.
  const std::string switchMark = "Database.switch-0123456789abcdef";

  struct Case {
    std::string name;
    std::string path;
    bool result;
    std::optional<std::string> folder;  // the folder that must hold a marker afterwards
    bool logged;
  };
  // The cases run in order and build on each other: "OFFICE" is created by the first and found by
  // the third, which still succeeds. Only one level is made per call, so "X/Y" fails while "X" is
  // missing. Links are resolved before the place is judged, and the queue's own folder names are
  // refused whatever the case of their letters.
  const std::vector<Case> cases = {
      {"new level", queue + "OFFICE", true, queue + "OFFICE", false},
      {"with a trailing slash", queue + "HOME/", true, queue + "HOME", false},
      {"existing level", queue + "OFFICE", true, queue + "OFFICE", false},
      {"a file in the way", queue + "a-file", false, std::nullopt, true},
      {"parent missing", queue + "X/Y", false, std::nullopt, true},
      {"the queue itself", queue, false, std::nullopt, true},
      {"outside", outside + "/new", false, std::nullopt, true},
      {"out through a parent step", queue + "../escape", false, std::nullopt, true},
      {"out through a link", queue + "out-link/new", false, std::nullopt, true},
      {"empty", "", false, std::nullopt, true},
      {"in the data folder", server.paths().DataPath + switchMark, false, std::nullopt, true},
      {"in the input folder", server.paths().InQueuePath + "x.k5f", false, std::nullopt, true},
      {"a folder of the queue's own", queue + "$JobR", false, std::nullopt, true},
      {"a folder of the queue's own in other letters", queue + "$jobr", false, std::nullopt, true},
      {"in through a link", queue + "data-link/" + switchMark, false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log grows over all cases, so its size before the call is needed to tell whether this
    // case wrote to it.
    const size_t logSize = LogText().size();
    EXPECT_EQ(task->MkV4Dir("ann", "OFFICE", c.path, "1"), c.result);
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(*c.folder));
      EXPECT_TRUE(fs::exists(*c.folder + "/" + std::string(kFolderMarkerName)));
    }
    EXPECT_EQ(LogText().size() > logSize, c.logged);
  }
  // Returning false is not enough: a refused path must not have left a folder behind, neither
  // outside the queue nor in its own folders.
  EXPECT_FALSE(fs::exists(home.root() + "/escape"));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(server.paths().DataPath + switchMark));
  EXPECT_FALSE(fs::exists(server.paths().InQueuePath + "x.k5f"));
  EXPECT_FALSE(fs::exists(queue + "$JobR"));
  EXPECT_FALSE(fs::exists(queue + "$jobr"));
  EXPECT_THAT(LogText(), HasSubstr("Refused to create the folder \"" + outside +
                                   "/new\": it does not lie in the tasks' part of the queue "
                                   "folder."));
}

TEST_F(ServerTaskTest, TextsOfAnyLengthAreLoggedClipped) {
  const std::string huge(10 * 1024 * 1024, 'k');
  EXPECT_FALSE(task->WriteTaskInfo(huge));
  // One long path lies inside the queue folder and the other outside, so both are refused with a
  // text far too long to log whole.
  EXPECT_FALSE(task->MkV4Dir("ann", "OFFICE", server.paths().QueuePath + huge, "1"));
  EXPECT_FALSE(task->MkV4Dir("ann", "OFFICE", home.root() + "/" + huge, "1"));
  const std::string logged = LogText();
  EXPECT_LT(logged.size(), 4000u);
  EXPECT_THAT(logged, HasSubstr("Error occurred while writing task info file! (kkk"));
  // 10 * 1024 * 1024 is 10485760, the length of the key alone. The two paths are longer by their
  // folder part, so this count belongs to the text from WriteTaskInfo.
  EXPECT_THAT(logged, HasSubstr("... (cut, 10485760 bytes in all)"));
}

TEST_F(ServerTaskTest, CredentialAnswerArrivingAfterTheTaskIsGoneIsDenied) {
  std::vector<std::string> answers;
  const auto record = [&answers](std::string answer) { answers.push_back(std::move(answer)); };
  // Another user's name is turned down within the call: the answer is there before any posted
  // closure has run.
  task->ValidateCredentials("ann", "secret", "", "", record);
  EXPECT_EQ(answers, std::vector<std::string>{std::string(kLogonOnlyCurrentUser)});

  // The host name is accepted in small and in capital letters, and its answer arrives only through
  // a posted closure. This first request is granted while the task still exists, which gives the
  // last one something to differ from.
  task->ValidateCredentials("$hostprinc$", "secret", "$ADS$", "", record);
  posted.RunNext();
  task->ValidateCredentials("$HOSTPRINC$", "secret", "", "", record);
  // The worker ends with the task and posts the answer, which finds the task gone.
  task.reset();
  // The callback is still called once the task is gone, so the caller is not left waiting; what it
  // gets is a denial, even from a logon service that grants.
  posted.RunNext();
  EXPECT_EQ(answers,
            (std::vector<std::string>{std::string(kLogonOnlyCurrentUser),
                                      std::string(kLogonGranted), std::string(kLogonDenied)}));
}

}  // namespace
}  // namespace k5
