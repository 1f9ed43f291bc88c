#include "intake/import_burst.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/database/task_counter.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "tests/support/file_text.h"
#include "tests/support/posted_closures.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/task_file_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What each save found: the submitted files still there, the answers given, the counter.
struct SaveSeen {
  std::vector<bool> filesThere;
  size_t answers = 0;
  std::string taskNumber;
};

// An input queue with the counter at 41 and a burst over it whose posted commits run when
// the test says.
class ImportBurstTest : public test::QueueFixture {
 protected:
  ImportBurstTest() {
    paths.InQueuePath = paths.QueuePath + "$InQ/";
    fs::create_directories(paths.InQueuePath);
    counter.SetLastJobNumber(41);
  }

  std::string InputPath(const std::string& name) const { return paths.InQueuePath + name; }
  // Puts the example task file, under that task name, into the input queue and submits it.
  void Submit(const std::string& name, const std::string& taskName = "Nightly Backup") {
    std::string text = test::TaskFileFixture("keldroma.k5f");
    const std::string tag = "<TASKNAME>Nightly Backup</TASKNAME>";
    text.replace(text.find(tag), tag.size(), "<TASKNAME>" + taskName + "</TASKNAME>");
    test::WriteFileBytes(InputPath(name), text);
    SubmitOnly(name);
  }
  void SubmitOnly(const std::string& name) {
    submitted.push_back(InputPath(name));
    burst->Submit(name, [this](bool accepted) { answers.push_back(accepted); });
  }
  std::string TaskNumberFile() const { return test::ReadFileBytes(paths.DataPath + "TaskNO.dat"); }
  bool FileThere(const std::string& name) const { return fs::exists(InputPath(name)); }

  TaskCounter counter;
  test::PostedClosures posted;
  std::vector<std::string> submitted;
  std::vector<bool> answers;
  std::vector<SaveSeen> saves;
  const CipherKeys keys = CipherKeys::BuiltIn();
  ImportContext import{lists,
                       paths,
                       counter,
                       settings,
                       context,
                       console,
                       keys.lineAlphabets,
                       [this] {
                         SaveSeen seen{{}, answers.size(), TaskNumberFile()};
                         for (const std::string& path : submitted) {
                           seen.filesThere.push_back(fs::exists(path));
                         }
                         saves.push_back(seen);
                         return true;
                       },
                       FileProbeWait{1, std::chrono::milliseconds(0), [](auto) {}}};
  std::unique_ptr<ImportBurst> burst = std::make_unique<ImportBurst>(import, posted.Post());
};

TEST_F(ImportBurstTest, CallsBeforeTheCommitShareOneSaveAndAreAnsweredAfterIt) {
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
  EXPECT_THAT(saves[0].taskNumber, HasSubstr("44"));
  EXPECT_THAT(answers, ElementsAre(true, true, true));
  EXPECT_FALSE(FileThere("a.k5f") || FileThere("b.k5f") || FileThere("c.k5f"));
  EXPECT_EQ(console.treeLoads, 1);
  for (const std::string key : {"000042-First", "000043-Second", "000044-Third"}) {
    EXPECT_TRUE(lists.taskStore().HasRow(key)) << key;
  }

  // A later call has a save of its own.
  Submit("d.k5f", "Fourth");
  posted.RunAll();
  EXPECT_EQ(saves.size(), 2u);
  EXPECT_THAT(answers, ElementsAre(true, true, true, true));
}

TEST_F(ImportBurstTest, FileThatQueuesNoTaskIsAnsweredAtOnceWithoutASave) {
  struct Case {
    const char* name;
    std::string file;     // the name submitted
    const char* content;  // written into the input queue first, nullptr for none
    bool answer;
  };
  const std::vector<Case> cases = {
      {"no plain name", "../a.k5f", nullptr, false},
      {"no such file", "missing.k5f", nullptr, true},
      {"no task file", "junk.k5f", "not a task file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    if (c.content) test::WriteFileBytes(InputPath(c.file), c.content);
    SubmitOnly(c.file);
    EXPECT_THAT(answers, ElementsAre(c.answer));
    EXPECT_TRUE(posted.Empty());
    EXPECT_FALSE(c.content && FileThere(c.file));
  }
  EXPECT_THAT(saves, IsEmpty());
  EXPECT_EQ(lists.taskStore().RowCount(), 0);
}

TEST_F(ImportBurstTest, SameNameAgainIsHandledAfterTheWaitingTaskIsCommitted) {
  Submit("a.k5f", "First");
  // Submitted twice in a row: the second call meets the file gone, as if it came after the
  // first one's answer, and queues no second task.
  SubmitOnly("a.k5f");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_THAT(answers, ElementsAre(true, true));
  EXPECT_EQ(lists.taskStore().RowCount(), 1);
  EXPECT_FALSE(FileThere("a.k5f"));

  // Written anew after the answers, the name is a new task.
  Submit("a.k5f", "Second");
  posted.RunAll();
  EXPECT_EQ(saves.size(), 2u);
  EXPECT_THAT(answers, ElementsAre(true, true, true));
  EXPECT_TRUE(lists.taskStore().HasRow("000042-First"));
  EXPECT_TRUE(lists.taskStore().HasRow("000043-Second"));
}

TEST_F(ImportBurstTest, WaitingTasksAreCommittedWhenTheBurstEnds) {
  Submit("a.k5f");
  burst.reset();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_THAT(answers, ElementsAre(true));
  EXPECT_FALSE(FileThere("a.k5f"));
  EXPECT_THAT(TaskNumberFile(), HasSubstr("42"));
  // The commit posted earlier finds the burst gone.
  posted.RunAll();
  EXPECT_EQ(saves.size(), 1u);
}

}  // namespace
}  // namespace k5
