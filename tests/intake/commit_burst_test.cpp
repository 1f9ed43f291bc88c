#include "intake/commit_burst.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/database/task_counter.h"
#include "core/store/store.h"
#include "engine/queue_commit.h"
#include "tests/support/file_text.h"
#include "tests/support/posted_closures.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/task_file_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// What each save found: the submitted files still there, the answers given.
struct SaveSeen {
  std::vector<bool> filesThere;
  size_t answers = 0;
};

// An input queue with the counter at 41 and a burst over it whose posted closures run when
// the test says; the saves work unless the test says otherwise.
class CommitBurstTest : public test::QueueFixture {
 protected:
  CommitBurstTest() {
    paths.InQueuePath = paths.QueuePath + "$InQ/";
    fs::create_directories(paths.InQueuePath);
    counter.SetLastJobNumber(41);
  }

  std::string InputPath(const std::string& name) const { return paths.InQueuePath + name; }
  // The example task file under that task name.
  static std::string TaskText(const std::string& taskName) {
    std::string text = test::TaskFileFixture("keldroma.k5f");
    const std::string tag = "<TASKNAME>Nightly Backup</TASKNAME>";
    text.replace(text.find(tag), tag.size(), "<TASKNAME>" + taskName + "</TASKNAME>");
    return text;
  }
  // Puts the example task file, under that task name, into the input queue and submits it.
  void Submit(const std::string& name, const std::string& taskName = "Nightly Backup") {
    test::WriteFileBytes(InputPath(name), TaskText(taskName));
    SubmitOnly(name);
  }
  void SubmitOnly(const std::string& name) {
    submitted.push_back(InputPath(name));
    burst->Submit(name, [this](bool accepted) { answers.push_back(accepted); });
  }
  bool FileThere(const std::string& name) const { return fs::exists(InputPath(name)); }
  std::vector<std::string> TaskKeys() const {
    std::vector<std::string> taskKeys;
    for (int row = 1; row <= lists.taskStore().RowCount(); ++row) {
      taskKeys.push_back(lists.taskStore().RowAt(row).Key());
    }
    return taskKeys;
  }

  TaskCounter counter;
  test::PostedClosures posted;
  std::vector<std::string> submitted;
  std::vector<bool> answers;
  std::vector<SaveSeen> saves;
  bool saveWorks = true;
  QueueCommit commit{[this] {
    SaveSeen seen{{}, answers.size()};
    for (const std::string& path : submitted) seen.filesThere.push_back(fs::exists(path));
    saves.push_back(seen);
    return saveWorks;
  }};
  const CipherKeys keys = CipherKeys::BuiltIn();
  ImportContext import{lists,  paths,     counter, settings, context, console, keys.lineAlphabets,
                       commit, {6, 100ms}};
  std::unique_ptr<CommitBurst> burst = std::make_unique<CommitBurst>(import, posted.Post());
};

TEST_F(CommitBurstTest, CallsBeforeTheCommitShareOneSaveAndAreAnsweredAfterIt) {
  Submit("a.k5f", "First");
  Submit("b.k5f", "Second");
  Submit("c.k5f", "Third");
  // Queued at once, on disk not yet.
  EXPECT_EQ(lists.taskStore().RowCount(), 3);
  EXPECT_THAT(answers, IsEmpty());
  EXPECT_THAT(saves, IsEmpty());
  EXPECT_TRUE(FileThere("a.k5f"));

  posted.RunAll();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_THAT(saves[0].filesThere, ElementsAre(true, true, true));
  EXPECT_EQ(saves[0].answers, 0u);
  EXPECT_THAT(answers, ElementsAre(true, true, true));
  EXPECT_FALSE(FileThere("a.k5f") || FileThere("b.k5f") || FileThere("c.k5f"));
  EXPECT_EQ(console.treeLoads, 1);
  EXPECT_THAT(TaskKeys(), ElementsAre("000042-First", "000043-Second", "000044-Third"));

  // A later call has a save of its own.
  Submit("d.k5f", "Fourth");
  posted.RunAll();
  EXPECT_EQ(saves.size(), 2u);
  EXPECT_THAT(answers, ElementsAre(true, true, true, true));
}

TEST_F(CommitBurstTest, FileThatQueuesNoTaskIsAnsweredAtOnceWithoutASave) {
  struct Case {
    const char* name;
    std::string file;     // the name submitted
    const char* content;  // written into the input queue first, nullptr for none
    bool answer;
    bool remains;
  };
  const std::vector<Case> cases = {
      {"no plain name", "../a.k5f", nullptr, false, false},
      {"no such file", "missing.k5f", nullptr, true, false},
      {"no task file", "junk.k5f", "not a task file", true, false},
      {"the folder's marker", "Keldroma.ctf", "Keldroma Folder Created On: today\r\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    if (c.content) test::WriteFileBytes(InputPath(c.file), c.content);
    SubmitOnly(c.file);
    EXPECT_THAT(answers, ElementsAre(c.answer));
    EXPECT_TRUE(posted.Empty());
    EXPECT_EQ(c.content && FileThere(c.file), c.remains);
  }
  EXPECT_THAT(saves, IsEmpty());
  EXPECT_EQ(lists.taskStore().RowCount(), 0);
  EXPECT_THAT(LogText(), Not(HasSubstr("Keldroma.ctf")));
}

// A client that reuses a name as soon as the server has read the file: the second task is
// a file of its own, which stays for its submission and is queued by it.
TEST_F(CommitBurstTest, ANameWrittenAnewAfterTheReadKeepsTheNewFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& text)> write;
  };
  const std::vector<Case> cases = {
      {"rewritten in place",
       [](const std::string& path, const std::string& text) { test::WriteFileBytes(path, text); }},
      {"replaced by another file",
       [](const std::string& path, const std::string& text) {
         test::WriteFileBytes(path + ".part", text);
         fs::rename(path + ".part", path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    lists.taskStore().Clear();
    lists.stepStore().Clear();
    Submit("job.k5f", "First");
    c.write(InputPath("job.k5f"), TaskText("Second"));
    posted.RunAll();
    EXPECT_THAT(answers, ElementsAre(true));
    ASSERT_TRUE(FileThere("job.k5f"));
    EXPECT_THAT(LogText(), HasSubstr("File \"" + InputPath("job.k5f") +
                                     "\" was written anew after it was read"));

    SubmitOnly("job.k5f");
    posted.RunAll();
    EXPECT_THAT(answers, ElementsAre(true, true));
    EXPECT_FALSE(FileThere("job.k5f"));
    ASSERT_EQ(lists.taskStore().RowCount(), 2);
    EXPECT_EQ(lists.taskStore().RowAt(2).Text(), "Second");
  }
}

TEST_F(CommitBurstTest, TheSameFileAgainWaitsForItsTaskInsteadOfQueuingTwice) {
  Submit("a.k5f", "First");
  SubmitOnly("a.k5f");
  EXPECT_THAT(answers, IsEmpty());
  posted.RunAll();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_THAT(answers, ElementsAre(true, true));
  EXPECT_THAT(TaskKeys(), ElementsAre("000042-First"));
  EXPECT_FALSE(FileThere("a.k5f"));
}

TEST_F(CommitBurstTest, AFailedSaveAnswersFalseAndKeepsTheFileForTheTaskInMemory) {
  saveWorks = false;
  Submit("a.k5f", "First");
  posted.RunAll();
  EXPECT_THAT(answers, ElementsAre(false));
  EXPECT_TRUE(FileThere("a.k5f"));
  EXPECT_THAT(TaskKeys(), ElementsAre("000042-First"));

  // Handed in again while the disk is still full: no second task.
  SubmitOnly("a.k5f");
  posted.RunAll();
  EXPECT_THAT(answers, ElementsAre(false, false));
  EXPECT_THAT(TaskKeys(), ElementsAre("000042-First"));
  EXPECT_TRUE(FileThere("a.k5f"));

  // Any save that works puts the task on disk, and the file goes.
  saveWorks = true;
  EXPECT_TRUE(commit.Save());
  EXPECT_FALSE(FileThere("a.k5f"));
  SubmitOnly("a.k5f");
  EXPECT_THAT(answers, ElementsAre(false, false, true));
  EXPECT_THAT(TaskKeys(), ElementsAre("000042-First"));
  EXPECT_TRUE(posted.Empty());
}

TEST_F(CommitBurstTest, AFileStillOpenIsProbedAgainLaterWithoutWaitingHere) {
  test::WriteFileBytes(InputPath("busy.k5f"), TaskText("Busy"));
  const int writer = ::open(InputPath("busy.k5f").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  SubmitOnly("busy.k5f");
  // Tried again once the interval has passed, on the event loop: nothing waited here.
  EXPECT_THAT(answers, IsEmpty());
  EXPECT_THAT(posted.Delays(), ElementsAre(100ms));
  posted.RunNext();
  EXPECT_THAT(posted.Delays(), ElementsAre(100ms, 100ms));
  ::close(writer);
  posted.RunAll();
  EXPECT_THAT(answers, ElementsAre(true));
  EXPECT_THAT(TaskKeys(), ElementsAre("000042-Busy"));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(CommitBurstTest, AFileHeldOpenThroughEveryProbeIsLeftInPlace) {
  test::WriteFileBytes(InputPath("busy.k5f"), TaskText("Busy"));
  const int writer = ::open(InputPath("busy.k5f").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  SubmitOnly("busy.k5f");
  posted.RunAll();
  ::close(writer);
  EXPECT_THAT(answers, ElementsAre(false));
  // Six probes, five waits between them.
  EXPECT_EQ(posted.Delays().size(), 5u);
  EXPECT_TRUE(FileThere("busy.k5f"));
  EXPECT_EQ(lists.taskStore().RowCount(), 0);
  const std::string logged = LogText();
  EXPECT_THAT(logged, HasSubstr("File \"" + InputPath("busy.k5f") +
                                "\" is still open in another program and it is left in place."));
  EXPECT_THAT(logged, HasSubstr("Load Progress Number: 907"));
  EXPECT_EQ(logged.find("LOG ENTRY", logged.find("LOG ENTRY") + 1), std::string::npos)
      << "logged once";
}

TEST_F(CommitBurstTest, WaitingCallsAreAnsweredWhenTheBurstEnds) {
  Submit("a.k5f");
  burst.reset();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_THAT(answers, ElementsAre(true));
  EXPECT_FALSE(FileThere("a.k5f"));
  // The commit posted earlier finds the burst gone.
  posted.RunAll();
  EXPECT_EQ(saves.size(), 1u);
}

}  // namespace
}  // namespace k5
