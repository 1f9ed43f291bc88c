/*
 * Checks the Info.v4i summary that WriteTaskInfoFile builds from the task and step rows in the
 * queue lists, and the helpers WriteInfoLine and NextRunTimeText on their own. The fixture stores
 * a running task; the tests change single fields of it, write the file and compare its text or the
 * log. While the task runs, the usage of its current step is added to the stored totals, so a bad
 * figure in either row stops the write.
 */
#include "core/folders/task_info_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/folders/task_report.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Task 000042-Backup at step 3 of 5, with its usage so far and that of step 3.
class TaskInfoFileTest : public test::QueueFixture {
 protected:
  // The member initializers have run by now, so runFolder and the keys can be used here. The step
  // row added below has the number that kCurStep names, 3.
  TaskInfoFileTest() {
    fs::create_directories(runFolder);
    AddTask(taskKey, "Backup",
            {
                {field::kID, "000042"},
                {field::kStatus, "Running"},
                {field::kJobReport, "Backup Report"},
                {field::kRF, runFolder},
                {field::kCurStep, "0003"},
                {field::kAllSteps, "0005"},
                {field::kCurRepeat, "0"},
                {field::kSchTime, "2026-03-05 08:00:00"},
                {field::kAllR, "0001"},
                {field::kJobRC, "04"},
                {field::kMaxRC, "08"},
                {field::kTCPU, "0:00:01:02:345"},
                {field::kPeakMem, "001234567"},
                {field::kIO, "00009876543210"},
                {field::kUnits, "000123456"},
            });
    AddStep(taskKey, 3,
            {
                {field::kSTCPU, "0:00:00:05:000"},
                {field::kSIO, "00000000001500"},
                {field::kSUnits, "000001000"},
            });
  }

  // Overwrites one field of the task's row and leaves the others as they are stored.
  void Task(std::string_view key, std::string_view value) {
    lists.WIN(kTaskStore, taskKey, key, value);
  }
  std::string Info() const { return test::ReadFileBytes(runFolder + "/Info.v4i"); }

  const std::string runFolder = home.root() + "/queue/DOM/ann/Backup/000042";
  const std::string taskKey = TaskKey(42, "Backup");
  // Built from taskKey, so it has to stay declared after it: members are initialized in the order
  // of their declaration.
  const std::string stepKey = StepKey(taskKey, 3);
};

TEST_F(TaskInfoFileTest, ARunningTaskShowsItsTotalsPlusTheCurrentStep) {
  ASSERT_TRUE(WriteTaskInfoFile(context, taskKey));
  EXPECT_EQ(Info(), test::ReadFileBytes(test::FixturePath("info/running.v4i")));
  // Written in one piece: no temporary file stays beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(runFolder), fs::directory_iterator()), 1);
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(TaskInfoFileTest, AFinishedTaskShowsItsTotalsAsStored) {
  // The row of step 3 is still stored, but its usage must not be counted on top of the totals any
  // more.
  Task(field::kStatus, "Complete");
  Task(field::kCurStep, "0005");
  ASSERT_TRUE(WriteTaskInfoFile(context, taskKey));
  EXPECT_EQ(Info(), test::ReadFileBytes(test::FixturePath("info/complete.v4i")));
}

// The usage accounting keeps its sums in 64 bits; a run of half a day at 100 MB passes 32.
TEST_F(TaskInfoFileTest, SumsPastThirtyTwoBitsAreShownWhole) {
  Task(field::kUnits, "3000000000");
  Task(field::kPeakMem, "2147483648");
  lists.WIN(kStepStore, stepKey, field::kSUnits, "2500000000");
  ASSERT_TRUE(WriteTaskInfoFile(context, taskKey));
  // The task's 3,000,000,000 plus 2,500,000,000 of step 3. The sum is past 4,294,967,295, the
  // largest unsigned 32-bit value, and the peak below is one past the largest signed one.
  EXPECT_THAT(Info(), HasSubstr("\r\nSystem Units........: 5,500,000,000\r\n"));
  EXPECT_THAT(Info(), HasSubstr("\r\nPeak Mem Usage......: 2,147,483,648 KB\r\n"));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(TaskInfoFileTest, TheStatusLineTellsTheOutcomeOfACompleteTask) {
  struct Case {
    std::string status;
    std::string jobRc;
    std::string maxRc;
    std::string line;
  };
  // The plain status Complete is judged by its codes: 12 is above the limit 8 and reads as
  // abended, while 8 still passes. The longer statuses and Waiting are shown as they are, even
  // with 1 over 0.
  const std::vector<Case> cases = {
      {"Complete", "04", "08", "Complete (4)"},
      {"Complete", "08", "08", "Complete (8)"},
      {"Complete", "12", "08", "Abended (12 > 8)"},
      {"Complete - Cancelled", "12", "08", "Complete - Cancelled"},
      {"Complete - Unfinished", "01", "00", "Complete - Unfinished"},
      {"Waiting", "01", "00", "Waiting"},
  };
  for (const Case& c : cases) {
    Task(field::kStatus, c.status);
    Task(field::kJobRC, c.jobRc);
    Task(field::kMaxRC, c.maxRc);
    ASSERT_TRUE(WriteTaskInfoFile(context, taskKey)) << c.line;
    EXPECT_THAT(Info(), HasSubstr("\r\nTask Status.........: " + c.line + "\r\n")) << c.line;
  }
}

TEST_F(TaskInfoFileTest, FiguresThatAreNoNumbersAreLoggedAndWriteNothing) {
  struct Case {
    bool step;
    std::string_view key;
    std::string value;
    std::string description;
  };
  // 9223372036854775807 is the largest signed 64-bit value and still a readable number; the
  // overflow comes from adding the other row's figure, such as the step's 1000 units.
  const std::vector<Case> cases = {
      {false, field::kCurStep, "x", "Type mismatch"},
      {false, field::kPeakMem, "", "Type mismatch"},
      {false, field::kUnits, "9223372036854775807", "Overflow"},
      {true, field::kSIO, "9223372036854775807", "Overflow"},
  };
  for (const Case& c : cases) {
    const int16_t list = c.step ? kStepStore : kTaskStore;
    const std::string& rowKey = c.step ? stepKey : taskKey;
    // Put back at the end of the pass, so that each case fails on its own bad figure and not on an
    // earlier one.
    const std::string saved = lists.GFL(list, rowKey, c.key);
    lists.WIN(list, rowKey, c.key, c.value);
    EXPECT_FALSE(WriteTaskInfoFile(context, taskKey)) << c.key;
    EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while writing task info file! (" +
                                              taskKey + ")\n" + c.description)))
        << c.key;
    lists.WIN(list, rowKey, c.key, saved);
  }
  // No write has succeeded in this test so far, so a file found here would come from a failed one.
  EXPECT_FALSE(fs::exists(runFolder + "/Info.v4i"));
  Task(field::kRF, "");
  EXPECT_FALSE(WriteTaskInfoFile(context, taskKey));
  EXPECT_THAT(LogText(), HasSubstr("! (" + taskKey + ")\nThe task has no run folder."));
}

TEST_F(TaskInfoFileTest, InfoLinesFillTheLabelTo20Characters) {
  std::string file;
  // Task ID has 7 characters and gets 13 dots. WriteInfoLine appends to the string, and a label
  // over 20 characters is neither cut nor filled.
  WriteInfoLine(file, "Task ID", "000042");
  WriteInfoLine(file, "Exactly twenty chars", "a");
  WriteInfoLine(file, "A label over twenty characters", "b");
  EXPECT_EQ(file,
            "Task ID.............: 000042\r\n"
            "Exactly twenty chars: a\r\n"
            "A label over twenty characters: b\r\n");
}

TEST_F(TaskInfoFileTest, NextRunTimeText) {
  struct Case {
    std::string status;
    std::string curRepeat;
    std::string schTime;
    std::string expected;
  };
  // Complete inside the status gives Never, even with a bad scheduled time, but the match depends
  // on case, so complete does not. Otherwise a repeat time goes before the scheduled one, and 0 or
  // an empty repeat falls back to kSchTime. Text that is no time gives Unknown.
  const std::vector<Case> cases = {
      {"Complete - Unfinished", "2026-03-06 08:00:00", "2026-03-05 08:00:00", "Never"},
      {"Complete", "0", "2026-03-05 08:00:00", "Never"},
      {"Running - Complete?", "0", "bad", "Never"},
      {"Waiting", "0", "2026-03-05 08:00:00", "2026-03-05 08:00:00"},
      // The fixed form keeps its time at midnight too, so clients parse one form.
      {"Waiting", "0", "2026-03-05", "2026-03-05 00:00:00"},
      {"Waiting", "", "2026-03-05 08:00:00", "2026-03-05 08:00:00"},
      {"Waiting", "2026-03-06 08:30:00", "2026-03-05 08:00:00", "2026-03-06 08:30:00"},
      {"Waiting", "1899-12-30 00:00:00", "2026-03-05 08:00:00", "Never"},
      {"Waiting", "next week", "2026-03-05 08:00:00", "Unknown"},
      {"Ready", "0", "", "Unknown"},
      {"complete", "0", "2026-03-05 08:00", "2026-03-05 08:00:00"},
  };
  for (const Case& c : cases) {
    Task(field::kStatus, c.status);
    Task(field::kCurRepeat, c.curRepeat);
    Task(field::kSchTime, c.schTime);
    EXPECT_EQ(NextRunTimeText(lists, taskKey), c.expected) << c.status << " " << c.curRepeat;
  }
  // A key without a row gives the same answer as an unreadable time.
  EXPECT_EQ(NextRunTimeText(lists, "000001-Gone"), "Unknown");
}

}  // namespace
}  // namespace k5
