/*
 * Drives ExecuteStep against a scripted runner and checks what one call leaves behind: the start
 * record handed to the runner, the task and step rows, the slot, the report files and the log. The
 * fixture queues one task with two steps, and each test changes a setting, a row or the runner
 * before the call. The last argument of ExecuteStep splits the cases: true begins a run and takes
 * a slot, false continues a run that already holds one, so a successful first step has to come
 * before a later one. Failures are checked for what they undo as well as for what they log.
 */
#include "engine/steps/execute_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/dates/date_texts.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/pad_label.h"
#include "engine/steps/engine_context.h"
#include "runner/record_codec.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_step_runner.h"

namespace k5 {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A ready task DOM/ann/Backup/000042 of two steps, in a queue whose folders do not exist yet.
class ExecuteStepTest : public test::EngineFixture {
 protected:
  // taskKey is already set here, because member initializers run before the constructor body. Each
  // pair given to AddSteps is a step's lowest and highest accepted return code, sent as stepMinRc
  // 0 and stepMaxRc 5. Numbers are stored as padded text, so the width "0120" must reach the
  // runner as 120.
  ExecuteStepTest() {
    AddRunnableTask(taskKey, "Backup",
                    {{field::kPassword, "53 65 63 72 65 74 "}, {field::kRepCnt, "3"}});
    AddSteps(taskKey, {{"00", "05"}, {"00", "05"}},
             {{field::kCommand, "make all"},
              {field::kFileRC, "rc.txt"},
              {field::kEnviron, "MODE=fast\r\n"},
              {field::kBuffWidth, "0120"}});
  }

  void SetSetting(const SettingKey& key, std::string_view value) {
    settings.Set(key.section, key.name, value);
  }
  std::string Task(std::string_view field) const { return lists.GFL(kTaskStore, taskKey, field); }
  std::string Step(int32_t step, std::string_view field) const {
    return lists.GFL(kStepStore, StepKey(taskKey, step), field);
  }
  // Every cell of both rows, to show that nothing was written.
  std::vector<std::string> Cells() const {
    std::vector<std::string> cells;
    // Covers the task row and the row of step 1 only; a change to step 2 would go unnoticed.
    // Column 0 is left out.
    for (const auto& [store, key] :
         {std::pair{&lists.taskStore(), taskKey}, {&lists.stepStore(), StepKey(taskKey, 1)}}) {
      for (int i = 1; i < store->ColumnCount(); ++i) cells.push_back(store->Row(key).Cell(i));
    }
    return cells;
  }
  // Some tests read this while the slot still has the file open, so they also depend on the engine
  // having its text written out by the time ExecuteStep returns.
  std::string ActiveReport() const { return test::ReadFileBytes(runFolder + "/Active-Report.txt"); }
  std::string Report() const { return test::ReadFileBytes(runFolder + "/Report.txt"); }

  // Both constants feed the expected paths; runFolder follows the pattern queue path, domain,
  // user, task name, six-digit number.
  const std::string taskKey = TaskKey(42, "Backup");
  const std::string runFolder = paths.QueuePath + "DOM/ann/Backup/000042";
};

// Gives each setting a different value, so that two swapped record fields would show up.
TEST_F(ExecuteStepTest, StartRecordCarriesTaskStepAndSettings) {
  SetSetting(setting::kConsMode, "5");
  SetSetting(setting::kSBS, "4096");
  SetSetting(setting::kMSFS, "2");
  SetSetting(setting::kMLS, "128");
  SetSetting(setting::kCSTimeDelay, "300");

  ASSERT_TRUE(ExecuteStep(engine, taskKey, 1, 1, true));

  ASSERT_EQ(runner.launches.size(), 1u);
  // Refers into runner.launches, so no further step may be launched while it is in use.
  const test::ScriptedStepRunner::Launch& launch = runner.launches[0];
  EXPECT_EQ(launch.slot, 1);
  const runner::StartRecord& record = launch.record;
  EXPECT_EQ(record.consoleShowMode, 5);
  // No window position or size is set in this test, and -1 is what goes out for each of the four.
  EXPECT_EQ(record.windowLeft, -1);
  EXPECT_EQ(record.windowTop, -1);
  EXPECT_EQ(record.windowWidth, -1);
  EXPECT_EQ(record.windowHeight, -1);
  EXPECT_EQ(record.bufferWidth, 120);
  EXPECT_EQ(record.bufferHeight, 300);
  EXPECT_EQ(record.taskNumber, 42);
  EXPECT_EQ(record.stepNumber, 1);
  EXPECT_EQ(record.cpuPriority, 22);
  EXPECT_EQ(record.userName, "ann");
  EXPECT_EQ(record.taskName, "Backup");
  EXPECT_EQ(record.submitTime, "2026-03-04 17:30:00");
  // The placeholder is sent as stored; ExecuteStep does not expand it.
  EXPECT_EQ(record.workDir, "%K5S%");
  EXPECT_EQ(record.outputFile, runFolder + "/Step1.txt");
  // The user folder keeps its closing slash, which also counts towards the length limit tested
  // below.
  EXPECT_EQ(record.userFolder, paths.QueuePath + "DOM/ann/");
  EXPECT_EQ(record.taskId, "000042");
  EXPECT_EQ(record.taskMaxRc, 4);
  EXPECT_EQ(record.taskJobRc, 1);
  EXPECT_EQ(record.stepMinRc, 0);
  EXPECT_EQ(record.stepMaxRc, 5);
  EXPECT_EQ(record.repCnt, 3);
  EXPECT_EQ(record.reserved1, 0);
  EXPECT_EQ(record.reserved2, 0);
  EXPECT_EQ(record.searchBlockSize, 4096);
  // This setting is scaled by 1024 on its way into the record: "2" becomes 2048. The search block
  // size above goes out unscaled.
  EXPECT_EQ(record.maxSearchSegment, 2 * 1024);
  EXPECT_EQ(record.maxLineSize, 128);
  EXPECT_EQ(record.captureDelay, 300);
  EXPECT_EQ(record.osVersionCode, 7);
  EXPECT_EQ(launch.texts.command, "make all");
  EXPECT_EQ(launch.texts.fileRc, "rc.txt");
  EXPECT_EQ(launch.texts.environ, "MODE=fast\r\n");

  // The password and the third name field go out blank; the task's password nowhere.
  const auto bytes = runner::EncodeStartRecord(record);
  // Checks the encoded bytes and not just the struct, since a secret could also leak through a
  // field the expectations above don't name. Bytes 80 to 159 are the blank fields.
  const std::string wire(bytes.begin(), bytes.end());
  EXPECT_EQ(wire.substr(80, 80), std::string(80, ' '));
  EXPECT_EQ(wire.find("Secret"), std::string::npos);
}

TEST_F(ExecuteStepTest, CaptureDelayIsSentOnlyWhileCaptureIsEnabled) {
  struct Case {
    std::string enabled;
    int32_t delay;
  };
  SetSetting(setting::kCSTimeDelay, "250");
  // Each case launches a later step of one run.
  ASSERT_TRUE(ExecuteStep(engine, taskKey, 1, 1, true));
  // Only "1" enables capture. Both "0" and "2" give -1 even though a delay of 250 stays set, so
  // the test for enabled is not simply "non-zero".
  for (const Case& c : std::vector<Case>{{"1", 250}, {"0", -1}, {"2", -1}}) {
    SCOPED_TRACE(c.enabled);
    SetSetting(setting::kCSEnabled, c.enabled);
    // From the second case on, step 2 already reads Running from the case before; ExecuteStep
    // still launches it, so the run need not be rebuilt for each value.
    ASSERT_TRUE(ExecuteStep(engine, taskKey, 1, 2, false));
    EXPECT_EQ(runner.launches.back().record.captureDelay, c.delay);
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(ExecuteStepTest, FirstStepTakesTheSlotAndBeginsTheRun) {
  // Leaves stale values from an imagined earlier run in the slot. Without them, the checks below
  // on Cancelling, the deadline and the units could pass although nothing was reset.
  slots.JobInfo(1) = {true, DateTime::FromCivil(2020, 1, 1, 0, 0, 0), 77};

  // Suggests slot 3, which must not be taken on trust: the slot actually obtained is the one
  // written to the task and passed to the runner.
  ASSERT_TRUE(ExecuteStep(engine, taskKey, 3, 1, true));

  EXPECT_EQ(runner.launches.at(0).slot, 1);  // the free slot, not the suggestion
  EXPECT_TRUE(slots.JobSlotUsed(1));
  EXPECT_EQ(slots.RunningJobCount(), 1);
  EXPECT_EQ(Task(field::kJobIndex), "1");
  EXPECT_EQ(Task(field::kStatus), "Running");
  EXPECT_EQ(Task(field::kStart), FormatTimestamp(clock.now));
  EXPECT_EQ(Task(field::kCurStep), "0001");
  EXPECT_EQ(Step(1, field::kStepStatus), "Running");
  EXPECT_EQ(Step(2, field::kStepStatus), "Pending");
  const JobInfoRecord& info = slots.JobInfo(1);
  EXPECT_FALSE(info.Cancelling);
  EXPECT_EQ(info.CleanupDeadline, clock.now);
  EXPECT_EQ(info.CleanupUnits, 0);

  // The folders were made, the active report holds the first report block and the step's
  // block, and the report file was rewritten from it.
  EXPECT_TRUE(slots.ActiveReportFile(1).IsOpen());
  EXPECT_THAT(ActiveReport(),
              StartsWith(test::ReadFileBytes(test::FixturePath("reports/task_waiting.txt"))));
  EXPECT_THAT(ActiveReport(), HasSubstr("    Task Backup - 000042 Step 1\r\n"));
  EXPECT_THAT(ActiveReport(), HasSubstr(PadLabel("Step 1 Status:") + "Running\r\n"));
  // The report file is the active report plus one closing line break, a relation the later tests
  // check again after more text has been appended.
  EXPECT_EQ(Report(), ActiveReport() + "\r\n");
  EXPECT_THAT(test::ReadFileBytes(runFolder + "/Info.v4i"),
              HasSubstr("Task Status.........: Running\r\n"));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(ExecuteStepTest, LaterStepKeepsTheRunAndItsActiveReport) {
  ASSERT_TRUE(ExecuteStep(engine, taskKey, 1, 1, true));
  // Kept to prove that the second step does not restamp the start; the clock is moved on below, so
  // a new stamp would differ.
  const std::string started = Task(field::kStart);
  // Finishing step 1 is not ExecuteStep's work, so the test writes the status itself before going
  // on.
  lists.WIN(kStepStore, StepKey(taskKey, 1), field::kStepStatus, "Complete");
  // A cancel request must survive into the next step. Only the first step of a run clears this
  // flag; clearing it here would lose the request.
  slots.JobInfo(1).Cancelling = true;
  clock.now = DateTime::FromCivil(2026, 3, 5, 20, 0, 0);

  ASSERT_TRUE(ExecuteStep(engine, taskKey, 1, 2, false));

  ASSERT_EQ(runner.launches.size(), 2u);
  EXPECT_EQ(runner.launches[1].slot, 1);
  EXPECT_EQ(runner.launches[1].record.stepNumber, 2);
  EXPECT_EQ(runner.launches[1].record.outputFile, runFolder + "/Step2.txt");
  EXPECT_EQ(Task(field::kJobIndex), "1");
  EXPECT_EQ(Task(field::kStatus), "Running");
  EXPECT_EQ(Task(field::kStart), started);
  EXPECT_EQ(Task(field::kCurStep), "0002");
  EXPECT_EQ(Step(2, field::kStepStatus), "Running");
  EXPECT_TRUE(slots.JobInfo(1).Cancelling);
  EXPECT_EQ(slots.RunningJobCount(), 1);
  const std::string active = ActiveReport();
  // Step 1 still reads Running in the report although its row says Complete: blocks are appended,
  // and starting step 2 does not rewrite the earlier one.
  const size_t first = active.find(PadLabel("Step 1 Status:") + "Running\r\n");
  const size_t second = active.find(PadLabel("Step 2 Status:") + "Running\r\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(Report(), active + "\r\n");
}

TEST_F(ExecuteStepTest, NewRunWithNoFreeSlotChangesNothing) {
  // Occupies the only slot. The snapshot is taken afterwards, so it shows purely what ExecuteStep
  // changes.
  ASSERT_TRUE(slots.TakeJobIndex(1));
  const std::vector<std::string> before = Cells();

  EXPECT_FALSE(ExecuteStep(engine, taskKey, 1, 1, true));

  EXPECT_EQ(Cells(), before);
  EXPECT_THAT(runner.launches, IsEmpty());
  // The missing folder shows that the slot is sought before anything is created on disk.
  EXPECT_FALSE(std::filesystem::exists(runFolder));
  EXPECT_THAT(LogText(),
              HasSubstr(LogEntry("Error occurred while executing the step (000042-Backup-Step1)!\n"
                                 "No Task Index Available.")));
}

// A failed start leaves the one slot free and the step as it was, whatever failed.
TEST_F(ExecuteStepTest, FailedStartUndoesItself) {
  // breakIt spoils one input, logged is the text expected after the common error heading, and
  // launched tells whether the start gets as far as the runner, which decides how much there is to
  // undo.
  struct Case {
    std::string name;
    std::function<void()> breakIt;
    std::string logged;
    bool launched;
  };
  // One slash and 260 letters make 261 bytes, above the limit of 256.
  const std::string longFolder = "/" + std::string(260, 'w');
  // These 250 letters fit the limit alone; the queue path in front and the five characters of
  // "/ann/" behind push the user folder over it. The output file stays short, because it is built
  // from the folder stored in kRF and not from the domain.
  const std::string longDomain(250, 'D');
  const std::vector<Case> cases = {
      {"launch fails", [&] { runner.launchSucceeds = false; },
       "The step runner could not be started.", true},
      {"working directory too long",
       [&] { lists.WIN(kStepStore, StepKey(taskKey, 1), field::kWorkDir, longFolder); },
       "The working directory \"" + longFolder + "\" is longer than 256 bytes.", false},
      {"output file too long", [&] { lists.WIN(kTaskStore, taskKey, field::kRF, longFolder); },
       "The step output file \"" + longFolder + "/Step1.txt\" is longer than 256 bytes.", false},
      {"user folder too long", [&] { lists.WIN(kTaskStore, taskKey, field::kDomain, longDomain); },
       "The user folder \"" + paths.QueuePath + longDomain + "/ann/\" is longer than 256 bytes.",
       false},
      {"report name refused",
       [&] { lists.WIN(kTaskStore, taskKey, field::kJobReport, "../Report"); },
       "The task's folders could not be made ready.", false},
      {"priority no number", [&] { lists.WIN(kTaskStore, taskKey, field::kCPU, "high"); },
       "Type mismatch", false},
  };
  // Restores everything that any case spoils, whichever one just ran. A new case that changes
  // another field needs a line here, or its damage carries over into the cases after it.
  const auto mend = [&] {
    runner.launchSucceeds = true;
    lists.WIN(kStepStore, StepKey(taskKey, 1), field::kWorkDir, "%K5S%");
    lists.WIN(kTaskStore, taskKey, field::kRF, runFolder);
    lists.WIN(kTaskStore, taskKey, field::kDomain, "DOM");
    lists.WIN(kTaskStore, taskKey, field::kCPU, "22");
    lists.WIN(kTaskStore, taskKey, field::kJobReport, "Report");
  };
  // The status each put on disk finds: a start written there before a launch that failed is
  // taken back there too.
  std::vector<std::string> onDisk;
  // Records the task status at each write, which reveals the order of events that the final rows
  // can't show.
  engine.putOnDisk = [&] {
    onDisk.push_back(Task(field::kStatus));
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Log, launches and closes pile up over the cases, so each case is measured from these
    // starting counts.
    const size_t logged = LogText().size();
    const size_t launches = runner.launches.size();
    const size_t closes = runner.closes.size();
    onDisk.clear();
    c.breakIt();

    EXPECT_FALSE(ExecuteStep(engine, taskKey, 1, 1, true));

    EXPECT_FALSE(slots.JobSlotUsed(1));
    EXPECT_EQ(slots.RunningJobCount(), 0);
    EXPECT_FALSE(slots.ActiveReportFile(1).IsOpen());
    EXPECT_EQ(Task(field::kJobIndex), "");
    EXPECT_EQ(Task(field::kStatus), "Ready");
    EXPECT_EQ(Task(field::kCurStep), "0000");
    EXPECT_EQ(Step(1, field::kStepStatus), "Pending");
    EXPECT_EQ(runner.launches.size() - launches, c.launched ? 1u : 0u);
    // A launch that was tried is closed even though it failed; a start refused earlier has nothing
    // to close.
    EXPECT_EQ(runner.closes.size() - closes, c.launched ? 1u : 0u);
    const std::vector<std::string> undone = {"Running", "Ready"};
    // A failed launch writes twice, first Running and then Ready. The other failures come before
    // the first write, so the disk is left alone.
    EXPECT_EQ(onDisk, c.launched ? undone : std::vector<std::string>());
    if (c.launched) {
      EXPECT_THAT(test::ReadFileBytes(runFolder + "/Info.v4i"),
                  HasSubstr("Task Status.........: Ready\r\n"));
    }
    EXPECT_THAT(LogText().substr(logged),
                HasSubstr(LogEntry("Error occurred while executing the step "
                                   "(000042-Backup-Step1)!\n" +
                                   c.logged)));
    mend();
  }
  // The log never shows the password, plain or as stored.
  EXPECT_THAT(LogText(), Not(HasSubstr("Secret")));
  // Looks for the start of the stored form too, since a row dumped into an error message would
  // show the password that way.
  EXPECT_THAT(LogText(), Not(HasSubstr("53 65 63")));

  // No failure kept the one slot.
  EXPECT_TRUE(ExecuteStep(engine, taskKey, 1, 1, true));
  EXPECT_EQ(Task(field::kJobIndex), "1");
}

// A later step belongs to a run that its caller ends: the slot stays with the run.
TEST_F(ExecuteStepTest, FailedLaterStepLeavesTheSlotToItsRun) {
  ASSERT_TRUE(ExecuteStep(engine, taskKey, 1, 1, true));
  lists.WIN(kStepStore, StepKey(taskKey, 1), field::kStepStatus, "Complete");
  runner.launchSucceeds = false;

  EXPECT_FALSE(ExecuteStep(engine, taskKey, 1, 2, false));

  // The runner's side of slot 1 is closed, yet the slot itself remains used and its active report
  // open, because the run has not ended.
  EXPECT_EQ(runner.closes, std::vector<int>{1});
  EXPECT_EQ(Step(2, field::kStepStatus), "Pending");
  // Goes back to the step before, not to "0000": the undo restores the earlier value instead of
  // clearing it.
  EXPECT_EQ(Task(field::kCurStep), "0001");
  EXPECT_EQ(Task(field::kJobIndex), "1");
  EXPECT_TRUE(slots.JobSlotUsed(1));
  EXPECT_TRUE(slots.ActiveReportFile(1).IsOpen());
}

// One row of the caps table: cpu, width and height are the texts stored in the rows, qwp and
// classMax the server's and the class's priority limits, the sent values what the runner must
// receive, and notes the exact text expected in the report.
struct CapCase {
  std::string name;
  std::string cpu;
  std::string qwp;
  uint8_t classMax;
  std::string width;
  std::string height;
  int32_t sentCpu;
  int32_t sentWidth;
  int32_t sentHeight;
  std::string notes;

  // Lets a failing case print its name; otherwise GoogleTest would dump the struct as raw bytes.
  friend void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }
};

class ExecuteStepCapsTest : public ExecuteStepTest,
                            public ::testing::WithParamInterface<CapCase> {};

TEST_P(ExecuteStepCapsTest, CapsAreSentAndNotedAfterTheStepBlock) {
  const CapCase& c = GetParam();
  lists.WIN(kTaskStore, taskKey, field::kCPU, c.cpu);
  SetSetting(setting::kQWP, c.qwp);
  // The limit has to be in place before the step starts, as ExecuteStep compares the task's
  // priority with it during the call.
  classes.Class(classes.ClassIndex("B")).ClassCpuPriority = c.classMax;
  lists.WIN(kStepStore, StepKey(taskKey, 1), field::kBuffWidth, c.width);
  lists.WIN(kStepStore, StepKey(taskKey, 1), field::kBuffHeight, c.height);

  ASSERT_TRUE(ExecuteStep(engine, taskKey, 1, 1, true));

  const runner::StartRecord& record = runner.launches.at(0).record;
  EXPECT_EQ(record.cpuPriority, c.sentCpu);
  EXPECT_EQ(record.bufferWidth, c.sentWidth);
  EXPECT_EQ(record.bufferHeight, c.sentHeight);
  // The step's block ends with its working folder; the notes follow as a block of their own.
  const std::string active = ActiveReport();
  const std::string blockEnd = PadLabel("Working Directory:") + "%K5S%\r\n";
  // Searches from the end to find the step's own block, so whatever follows is either nothing or
  // the notes.
  const size_t at = active.rfind(blockEnd);
  ASSERT_NE(at, std::string::npos);
  // Compares the whole remainder, so an unexpected note fails as well. The notes bring their own
  // leading line break, which together with the one added here leaves a blank line.
  EXPECT_EQ(active.substr(at + blockEnd.size()), c.notes.empty() ? "" : "\r\n" + c.notes + "\r\n");
  EXPECT_EQ(Report(), active + "\r\n");
}

// In a priority the first digit picks the name and the second the level: 33 is AboveNormal 3. The
// server limit is tried first, and once it applies the class limit is not: 55 under P45 goes out
// as 45 despite a class maximum of 22. At 33 the server limit is met, so the class lowers it to
// 22. Values equal to a limit pass without a note, widths stop at 600 and heights at 800, and zero
// is sent as zero.
INSTANTIATE_TEST_SUITE_P(
    Caps, ExecuteStepCapsTest,
    ::testing::Values(
        CapCase{"ServerMaximumWinsOverTheClass", "55", "P45", 22, "0120", "0300", 45, 120, 300,
                "\r\nCPU Priority = RealTime 5!\r\nSetting To Maximum CPU Priority (High 5)"},
        CapCase{"ClassMaximumBelowTheServers", "33", "P45", 22, "0120", "0300", 22, 120, 300,
                "\r\nCPU Priority = AboveNormal 3!\r\n"
                "Setting To Maximum Class CPU Priority (Normal 2)"},
        CapCase{"AtEveryMaximum", "45", "P45", 45, "0600", "0800", 45, 600, 800, ""},
        CapCase{
            "PriorityAndWidth", "45", "P22", 45, "0800", "0300", 22, 600, 300,
            "\r\nCPU Priority = High 5!\r\nSetting To Maximum CPU Priority (Normal 2)"
            "\r\nScreen Buffer Size Width = 800!\r\nSetting To Maximum Screen Buffer Size (600)"},
        CapCase{"Height", "22", "P22", 22, "0600", "0900", 22, 600, 800,
                "\r\nScreen Buffer Size Height = 900!\r\n"
                "Setting To Maximum Screen Buffer Size (800)"},
        CapCase{"ZeroBuffers", "22", "P22", 22, "0000", "0000", 22, 0, 0, ""}),
    [](const ::testing::TestParamInfo<CapCase>& param) { return param.param.name; });

}  // namespace
}  // namespace k5
