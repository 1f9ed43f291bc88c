/*
 * Checks the text blocks that a task and its steps leave in their reports. WriteTaskReport picks a
 * block by status and by whether it is about a step, fills it from the queue lists, and appends it
 * to the report file for slot -1 or writes it to the open active report of the given slot.
 * CopyTaskReport later brings the active report over to the report file. Whole blocks are compared
 * with golden files, and failures to gather data or to write are expected in the log.
 */
#include "core/folders/task_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/classes/class_table.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Task 000042-Backup of class "b" at step 3, with its run folder and a slot for its active
// report.
class TaskReportTest : public test::QueueFixture {
 protected:
  // The task's class b is the entry at index 1 of the class table, so the limits set at the end
  // belong to this task. The figures in the rows are text, partly with leading zeros.
  TaskReportTest() {
    std::filesystem::create_directories(runFolder);
    AddTask(taskKey, "Backup",
            {
                {field::kID, "000042"},
                {field::kClass, "b"},
                {field::kJobReport, "Report"},
                {field::kRF, runFolder},
                {field::kJobRC, "04"},
                {field::kMaxRC, "08"},
                {field::kTCPU, "0:00:01:02:345"},
                {field::kPeakMem, "001234567"},
                {field::kIO, "00009876543210"},
                {field::kUnits, "000123456"},
                {field::kStart, "2026-03-04 18:07:08"},
            });
    AddStep(taskKey, 3,
            {
                {field::kCommand, "make all"},
                {field::kWorkDir, "/home/ann/src"},
                {field::kStepRC, "00"},
                {field::kSTCPU, "0:00:00:05:000"},
                {field::kSPeakMem, "000004096"},
                {field::kSIO, "00000000001500"},
                {field::kSUnits, "000001000"},
            });
    QueueClass& classB = classes.Class(1);
    classB.ClassMaxRunTime = 3600;
    classB.ClassMaxCpu = 90061;
    classB.ClassMaxMem = 1234567;
    classB.ClassMaxIO = 9876543210;
    classB.ClassMaxUnits = 2500000;
  }

  std::string Report() const { return test::ReadFileBytes(reportPath); }
  std::string Active() const { return test::ReadFileBytes(activePath); }

  const std::string runFolder = home.root() + "/queue/DOM/ann/Backup/000042";
  const std::string reportPath = runFolder + "/Report.txt";
  const std::string activePath = runFolder + "/Active-Report.txt";
  const std::string taskKey = TaskKey(42, "Backup");
  const std::string stepKey = StepKey(taskKey, 3);
};

// One block and the golden file it must equal. The detail is the step number for a step's status
// block, but the text to be reported when the status is Data.
struct BlockCase {
  std::string status;
  bool isStep;
  std::string detail;
  std::string golden;
};

TEST_F(TaskReportTest, EveryBlockMatchesItsGoldenFile) {
  const std::vector<BlockCase> cases = {
      {"Waiting", false, "", "task_waiting.txt"},
      {"Ready", false, "", "task_ready.txt"},
      {"Running", false, "", "task_running.txt"},
      {"Complete", false, "", "task_complete.txt"},
      {"Complete - Cancelled", false, "", "task_complete_cancelled.txt"},
      {"Data", false, "Task will not be executed again because Task RC = 0.", "task_data.txt"},
      {"Running", true, "3", "step_running.txt"},
      {"Running - Error", true, "3", "step_running_error.txt"},
      {"Complete", true, "3", "step_complete.txt"},
      {"Complete - Cancelled", true, "3", "step_complete_cancelled.txt"},
      {"Skipped", true, "3", "step_skipped.txt"},
      {"Data", true, "compiling...\r\ndone", "step_data.txt"},
  };
  for (const BlockCase& c : cases) {
    // WriteTaskReport appends, so the block of the previous case has to go or the file would hold
    // both. On the first pass there is nothing to remove, which is no error.
    std::filesystem::remove(reportPath);
    EXPECT_TRUE(WriteTaskReport(context, taskKey, c.status, c.isStep, c.detail, -1, kReportEnd))
        << c.golden;
    EXPECT_EQ(Report(), test::ReadFileBytes(test::FixturePath("reports/" + c.golden))) << c.golden;
  }
  EXPECT_THAT(LogText(), IsEmpty());
}

// The usage accounting keeps its sums in 64 bits; a run of half a day at 100 MB passes 32.
TEST_F(TaskReportTest, SumsPastThirtyTwoBitsAreReportedWhole) {
  lists.WIN(kTaskStore, taskKey, field::kUnits, "3000000000");
  lists.WIN(kTaskStore, taskKey, field::kPeakMem, "2147483648");
  lists.WIN(kStepStore, stepKey, field::kSUnits, "2500000000");
  // One more than the task's peak, so the two checks for Peak Memory Usage below cannot both be
  // met by the same block.
  lists.WIN(kStepStore, stepKey, field::kSPeakMem, "2147483649");
  ASSERT_TRUE(WriteTaskReport(context, taskKey, "Complete", false, "", -1, kReportEnd));
  // Both blocks land in one file and each shows its own row: the task's 3,000,000,000 units are
  // not raised by the step's 2,500,000,000 here.
  ASSERT_TRUE(WriteTaskReport(context, taskKey, "Complete", true, "3", -1, kReportEnd));
  EXPECT_THAT(Report(), HasSubstr("Total System Units:..................... 3,000,000,000\r\n"));
  EXPECT_THAT(Report(), HasSubstr("Peak Memory Usage:...................... 2,147,483,648 KB\r\n"));
  EXPECT_THAT(Report(), HasSubstr("System Units:........................... 2,500,000,000\r\n"));
  EXPECT_THAT(Report(), HasSubstr("Peak Memory Usage:...................... 2,147,483,649 KB\r\n"));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(TaskReportTest, BlocksFollowOneAnotherInTheReportFile) {
  ASSERT_TRUE(WriteTaskReport(context, taskKey, "Waiting", false, "", -1, kReportEnd));
  ASSERT_TRUE(WriteTaskReport(context, taskKey, "Ready", false, "", -1, kReportEnd));
  // Nothing is put between two blocks, and the second write leaves the first block as it was.
  EXPECT_EQ(Report(), test::ReadFileBytes(test::FixturePath("reports/task_waiting.txt")) +
                          test::ReadFileBytes(test::FixturePath("reports/task_ready.txt")));
}

TEST_F(TaskReportTest, StatusesWithoutABlockAndEmptyDataWriteNothing) {
  struct NoBlock {
    std::string status;
    bool isStep;
    std::string detail;
    bool result;
  };
  // Empty data counts as done and returns true, while a status without a block returns false. The
  // match is exact and depends on the kind: Skipped has a block for steps but not for tasks, Ready
  // for tasks but not for steps, and neither complete nor Running - Hold matches a similar status.
  const std::vector<NoBlock> cases = {
      {"Data", false, "", true},
      {"Data", true, "", true},
      {"Removed", false, "", false},
      {"Skipped", false, "", false},
      {"Ready", true, "3", false},
      {"complete", false, "", false},
      {"Running - Hold", false, "", false},
  };
  for (const NoBlock& c : cases) {
    EXPECT_EQ(WriteTaskReport(context, taskKey, c.status, c.isStep, c.detail, -1, kReportEnd),
              c.result)
        << c.status;
  }
  EXPECT_FALSE(std::filesystem::exists(reportPath));
  // The false result for a status without a block is silent, so a caller that wants a trace of it
  // has to log it.
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(TaskReportTest, DataThatCannotBeGatheredIsLoggedAndNothingIsWritten) {
  struct BadData {
    std::string_view list;
    std::string_view key;
    std::string value;
    std::string status;
    bool isStep;
    std::string description;
  };
  // An empty figure is a type mismatch, not zero. 99999999999999999999 has only digits but is past
  // 9223372036854775807, the signed 64-bit limit, so it is reported as an overflow.
  const std::vector<BadData> cases = {
      {"task", field::kPeakMem, "12a", "Complete", false, "Type mismatch"},
      {"task", field::kIO, "", "Complete", false, "Type mismatch"},
      {"task", field::kStart, "yesterday", "Complete", false, "Type mismatch"},
      {"step", field::kSUnits, "many", "Complete", true, "Type mismatch"},
      {"step", field::kSIO, "99999999999999999999", "Complete", true, "Overflow"},
  };
  for (const BadData& c : cases) {
    const int16_t list = c.list == "task" ? kTaskStore : kStepStore;
    const std::string& rowKey = c.list == "task" ? taskKey : stepKey;
    // Keeps the good value and writes it back at the end of the pass; otherwise a later case could
    // fail on this one's field.
    const std::string saved = lists.GFL(list, rowKey, c.key);
    lists.WIN(list, rowKey, c.key, c.value);
    EXPECT_FALSE(WriteTaskReport(context, taskKey, c.status, c.isStep, "3", -1, kReportEnd))
        << c.key;
    EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while gethering data for report!\n" +
                                              c.description)))
        << c.key;
    lists.WIN(list, rowKey, c.key, saved);
  }
  // A task without a row is logged under the same heading as a bad figure.
  EXPECT_FALSE(WriteTaskReport(context, "000007-Gone", "Waiting", false, "", -1, kReportEnd));
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while gethering data for report!\n"
                                            "Element not found")));
  EXPECT_FALSE(std::filesystem::exists(reportPath));
}

TEST_F(TaskReportTest, AReportNameThatIsNoFileNameIsRefused) {
  // Each name fails for its own reason: empty, the parent folder, a separator, a control
  // character, and 300 bytes where common file systems allow 255 for one name.
  for (const std::string& name :
       std::vector<std::string>{"", "..", "a/b", "a\nb", std::string(300, 'r')}) {
    lists.WIN(kTaskStore, taskKey, field::kJobReport, name);
    EXPECT_FALSE(TaskReportPath(runFolder, name));
    EXPECT_FALSE(ActiveReportPath(runFolder, name));
    EXPECT_FALSE(WriteTaskReport(context, taskKey, "Ready", false, "", -1, kReportEnd));
  }
  // The line feed in the fourth name is logged as a question mark, which keeps the name on one
  // line of the entry.
  EXPECT_THAT(LogText(),
              HasSubstr(LogEntry(taskKey + "\nError occurred while writing to task report!\n"
                                           "The report name \"a?b\" cannot be part of a path.")));
  EXPECT_TRUE(std::filesystem::is_empty(runFolder));
  // The folder may come with or without a slash at its end; the path gets just one.
  EXPECT_EQ(TaskReportPath(runFolder + "/", "Report"), reportPath);
  EXPECT_EQ(ActiveReportPath(runFolder, "Report"), activePath);
}

TEST_F(TaskReportTest, TheReportFileIsTheActiveReportPlusOneLineEnd) {
  ASSERT_TRUE(WriteTaskReport(context, taskKey, "Waiting", false, "", -1, kReportEnd));
  // The active report starts as a copy of the waiting block, and opening it must keep that text,
  // since the next block is expected behind it.
  std::filesystem::copy_file(reportPath, activePath);
  ASSERT_TRUE(slots.ActiveReportFile(1).Open(activePath));
  const std::string waiting = Report();

  // With slot 1 the block goes to the active report alone; the report file stays as it is until
  // CopyTaskReport runs.
  ASSERT_TRUE(WriteTaskReport(context, taskKey, "Running", true, "3", 1, kReportEnd));
  const std::string stepBlock = test::ReadFileBytes(test::FixturePath("reports/step_running.txt"));
  // The active report gets the block without the line end that the report file adds.
  EXPECT_EQ(Active(), waiting + stepBlock.substr(0, stepBlock.size() - 2));
  EXPECT_EQ(Report(), waiting);

  // Copying replaces the content of the report file, so three copies leave the same text with one
  // added line end, not three.
  for (int copy = 0; copy < 3; ++copy) {
    ASSERT_TRUE(CopyTaskReport(context, 1, taskKey));
    EXPECT_EQ(Report(), Active() + "\r\n") << copy;
  }
  ASSERT_TRUE(WriteTaskReport(context, taskKey, "Data", true, "more output", 1, kReportEnd));
  ASSERT_TRUE(CopyTaskReport(context, 1, taskKey));
  EXPECT_EQ(Report(), Active() + "\r\n");
  EXPECT_THAT(Active(), testing::EndsWith("\r\nmore output\r\n"));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(TaskReportTest, ActiveReportWritesAtAPositionOrAtTheEnd) {
  ASSERT_TRUE(slots.ActiveReportFile(1).Open(activePath));
  ASSERT_TRUE(WriteActiveReport(context, "abcdef", 1, kReportEnd));
  // Positions count from 1: XY at 3 replaces c and d, so abcdef becomes abXYef. The next write at
  // kReportEnd goes behind the f, not behind the Y where this one stopped.
  ASSERT_TRUE(WriteActiveReport(context, "XY", 1, 3));
  ASSERT_TRUE(WriteActiveReport(context, "!", 1, kReportEnd));
  EXPECT_EQ(Active(), "abXYef!");
}

TEST_F(TaskReportTest, ActiveReportFailuresAreLogged) {
  // No active report has been opened in this test. The text that could not be written is quoted in
  // the entry, so it can still be found there.
  EXPECT_FALSE(WriteActiveReport(context, "lost text", 1, kReportEnd));
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while writing to active report!\n"
                                            "lost text\nThe active report is not open.")));
  EXPECT_FALSE(WriteTaskReport(context, taskKey, "Running", true, "3", 9, kReportEnd));
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while writing to active report!\n\r\n    Task"));
  EXPECT_FALSE(CopyTaskReport(context, 1, taskKey));
  EXPECT_THAT(LogText(),
              HasSubstr(LogEntry(taskKey + "\r\nError occurred while copying task report!\r\n"
                                           "The active report is not open.")));
  EXPECT_FALSE(std::filesystem::exists(reportPath));
}

TEST_F(TaskReportTest, AppendingToAMissingRunFolderIsLogged) {
  std::filesystem::remove_all(runFolder);
  // Appending does not bring back the run folder; the system's error text ends up in the entry.
  EXPECT_FALSE(AppendToTaskReport(context, "text", taskKey));
  EXPECT_THAT(LogText(),
              HasSubstr(LogEntry(taskKey + "\nError occurred while writing to task report!\n"
                                           "No such file or directory")));
}

TEST(ElapsedTextTest, GivesTheTimeBetweenTwoStamps) {
  struct Case {
    std::string from;
    std::string to;
    std::string expected;
  };
  // With one stamp empty the result is 0:00:00 with a single hour digit, while two equal stamps
  // give 00:00:00. From 2026-02-26 it is 2 days to February 28 and 5 more to March 5, so 7 Days; a
  // single one is written Day.
  const std::vector<Case> cases = {
      {"", "2026-03-05 19:08:09", "0 Days 0:00:00"},
      {"2026-03-05 19:08:09", "", "0 Days 0:00:00"},
      {"2026-03-05 19:08:09", "2026-03-05 19:08:09", "0 Days 00:00:00"},
      {"2026-03-05 19:08:09", "2026-03-05 20:09:10", "0 Days 01:01:01"},
      {"2026-03-04 19:08:09", "2026-03-05 19:08:09", "1 Day 00:00:00"},
      {"2026-02-26 00:00:00", "2026-03-05 23:59:59", "7 Days 23:59:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedText(c.from, c.to), c.expected) << c.from;
  // Text that is neither empty nor a stamp throws instead of giving a zero time, so callers have
  // to be ready for AppError.
  EXPECT_THROW(ElapsedText("soon", "2026-03-05 19:08:09"), AppError);
}

}  // namespace
}  // namespace k5
