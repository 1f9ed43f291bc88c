/*
 * Drives the operations that cancel, stop, hold, resume, reprioritise, diagnose and remove tasks,
 * over queue stores, job slots and a scripted step runner. A typical test adds steps, starts the
 * run in slot 1, queues the runner's replies, calls one operation and then reads the outcome from
 * the rows, the slot, the commands sent, the report files and the log. Replies have to be queued
 * before the operation, in the order of the exchanges they answer. The save callback just counts
 * its calls, which shows whether an operation saved the queue.
 */
#include "engine/control/step_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/classes/job_slots.h"
#include "core/database/requeue_task.h"
#include "core/database/task_counter.h"
#include "core/dates/date_texts.h"
#include "core/files/active_report.h"
#include "core/folders/run_folders.h"
#include "core/folders/task_info_file.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "core/text/pad_label.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/step_sequencing.h"
#include "runner/record_codec.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_step_runner.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Sent = test::ScriptedStepRunner::Sent;

// Fails the test unless every marker is found in the text after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& markers) {
  // The search resumes behind the marker just found, so two equal markers need two occurrences. A
  // failed ASSERT returns from this helper alone; the calling test carries on with its next check.
  size_t from = 0;
  for (const std::string& marker : markers) {
    const size_t at = text.find(marker, from);
    ASSERT_NE(at, std::string::npos) << "missing in order: " << marker << "\nin:\n" << text;
    from = at + marker.size();
  }
}

std::string Line(std::string_view label, std::string_view value) {
  // The label goes through PadLabel, so the expected lines assume no column width of their own.
  return PadLabel(label) + std::string(value) + "\r\n";
}
std::string TaskStatusLine(std::string_view status) { return Line("Task Status:", status); }
std::string StepStatusLine(int32_t step, std::string_view status) {
  return Line("Step " + std::to_string(step) + " Status:", status);
}

std::vector<Sent> SentTimes(int times, const Sent& sent) {
  // Zero times gives an empty list, which the priority test uses to say that nothing was sent.
  return std::vector<Sent>(static_cast<size_t>(times), sent);
}

RunnerReply RunningReply() { return test::ScriptedStepRunner::Reply(1); }

RunnerReply BusyReply() {
  RunnerReply reply = RunningReply();
  reply.status.result = runner::kResultBusy;
  reply.status.textLength = -1;
  return reply;
}

// The last reply of an ended step: five seconds of CPU time, so five system units.
RunnerReply EndReply(std::string text = {}) {
  RunnerReply reply = test::ScriptedStepRunner::Reply(runner::kStateEnding, 0, std::move(text));
  // The two CPU times are added: 3 and 2 seconds make the 5 units that take the task from its
  // initial 10 to 15.
  reply.status.cpuTime1 = 3 * runner::kFileTimeUnitsPerSecond;
  reply.status.cpuTime2 = 2 * runner::kFileTimeUnitsPerSecond;
  reply.status.usageValid = 1;
  return reply;
}

// What the link answers for a runner it has lost.
RunnerReply LostReply(uint8_t state) {
  return test::ScriptedStepRunner::Reply(state, 127, "Step runner lost: no answer");
}

// Task 42 Backup of ann in DOM with ten system units used, its run folder made by intake, a
// waiting task Deploy that depends on it, and the task counter at 42.
class StepControlTest : public test::EngineFixture {
 protected:
  using StepSpec = test::StepSpec;

  // The engine runs over this test's step control.
  StepControlTest() : EngineFixture(&control) {
    AddRunnableTask(taskKey, "Backup",
                    {{field::kNIzv, "0"}, {field::kRepCancel, "0"}, {field::kUnits, "000000010"}});
    // The dependency names the task in lower case. A release shows as the same name with a leading
    // $, which is what DependantReleased looks for.
    AddTask(dependantKey, "Deploy", {{field::kStatus, "Waiting"}, {field::kDependency, "backup"}});
    EXPECT_TRUE(EnsureTaskFolders(context, paths, taskKey));
    test::WriteFileBytes(runFolder + "/" + std::string(kOriginalTaskFileName), "<TASK>\r\n");
    counter.SetLastJobNumber(42);
  }

  // The two codes of a spec bound the job RCs that admit the step. 00 to 04 leaves out 99, while
  // 99 to 99 takes nothing else, and that makes the second kind a cleanup step for a cancelled
  // run.
  void AddSteps(const std::vector<StepSpec>& specs) {
    EngineFixture::AddSteps(taskKey, specs,
                            {{field::kStepRC, "00"},
                             {field::kWorkDir, "/srv"},
                             {field::kSSMem, "0"},
                             {field::kParent, taskKey}});
  }

  // The scheduler's start of the run: step 1 runs in slot 1.
  void StartRun() {
    // The steps must have been added before. A failed check here leaves this helper and not the
    // test.
    ASSERT_TRUE(StartNextStep(engine, true, taskKey, 1));
    ASSERT_EQ(Task(field::kStatus), "Running");
  }

  // Checks what a cancelled or stopped run has in common once it is over: the row is closed and
  // names no job slot, slot 1 is free again and its report file is shut. The end time is compared
  // with clock.now, so the clock must not be moved between the operation and this call.
  void ExpectRunEnded() {
    EXPECT_EQ(Task(field::kStatus), "Complete - Cancelled");
    EXPECT_EQ(Task(field::kEnd), FormatTimestamp(clock.now));
    EXPECT_EQ(Task(field::kJobIndex), "");
    EXPECT_FALSE(slots.JobSlotUsed(1));
    EXPECT_EQ(slots.RunningJobCount(), 0);
    EXPECT_FALSE(slots.ActiveReportFile(1).IsOpen());
    // Report.txt must match the active report byte for byte plus one closing CR LF, so a line that
    // reached just one of the two files fails here.
    EXPECT_EQ(Report(), ActiveReport() + "\r\n");
  }

  std::string Task(std::string_view field) const { return lists.GFL(kTaskStore, taskKey, field); }
  std::string Step(int32_t step, std::string_view field) const {
    return lists.GFL(kStepStore, StepKey(taskKey, step), field);
  }
  std::string Report() const { return test::ReadFileBytes(runFolder + "/Report.txt"); }
  std::string ActiveReport() const { return test::ReadFileBytes(runFolder + "/Active-Report.txt"); }
  std::string InfoFile() const { return test::ReadFileBytes(runFolder + "/Info.v4i"); }
  bool DependantReleased() const {
    return lists.GFL(kTaskStore, dependantKey, field::kDependency) == "$backup";
  }
  // The next run is recognised by its key, Backup with number 43, because the counter was set to
  // 42. A run queued under another number would go unnoticed.
  bool Requeued() const { return lists.ListItemExists(kTaskStore, nextRunKey); }

  const std::string taskKey = TaskKey(42, "Backup");
  const std::string dependantKey = TaskKey(50, "Deploy");
  const std::string nextRunKey = TaskKey(43, "Backup");
  // The last folder is the task number padded to six digits, 42 becoming 000042.
  const std::string runFolder = paths.QueuePath + "DOM/ann/Backup/000042";
  int saves = 0;
  // The base class receives this member's address before the member is constructed, so its
  // constructor may keep the pointer but must not call through it. The engine passed in here
  // belongs to the base and already exists by then.
  StepControl control{engine,
                      [this] {
                        ++saves;
                        return true;
                      },
                      std::chrono::milliseconds(0)};
};

// The extra fields are the weights rounded to whole numbers, with halves going to the even
// neighbour: 2.5 gives 2, while 3.5 gives 4 and 1.5 gives 2.
struct WeightCase {
  std::string name;
  double unitsWeight;    // weight 3
  double secondsWeight;  // weight 4
  int32_t extraUnits;
  int64_t extraSeconds;

  // gtest finds this overload through the argument's namespace and prints the case name in a
  // failure instead of the raw bytes of the struct.
  friend void PrintTo(const WeightCase& c, std::ostream* out) { *out << c.name; }
};

class CleanupStepTest : public StepControlTest, public ::testing::WithParamInterface<WeightCase> {};

// Step 2 does not admit 99 and is skipped; step 3 is the cleanup step.
TEST_P(CleanupStepTest, CancelEndsTheStepAndStartsTheCleanupStep) {
  const WeightCase& c = GetParam();
  classes.SetPonder(3, c.unitsWeight);
  classes.SetPonder(4, c.secondsWeight);
  AddSteps({{"00", "04"}, {"00", "04"}, {"99", "99"}});
  StartRun();
  // A cancel makes two exchanges: this reply answers KILL, and the next one, with the final output
  // and usage, answers END.
  runner.QueueReply(1, RunningReply());
  runner.QueueReply(1, EndReply("last words"));

  EXPECT_TRUE(control.CancelRunningTask(taskKey));

  EXPECT_THAT(runner.sent, ElementsAre(Sent{1, "KILL", 0}, Sent{1, "END ", 0}));
  EXPECT_EQ(Task(field::kStatus), "Running - Cancelling");
  // The cancel sets the job RC to 99 before the next step is chosen. That code is what passes over
  // step 2 and admits step 3.
  EXPECT_EQ(Task(field::kJobRC), "99");
  EXPECT_EQ(Task(field::kUnits), "000000015");
  const JobInfoRecord& job = slots.JobInfo(1);
  EXPECT_TRUE(job.Cancelling);
  // The base of 15 is the 10 units the task had plus the 5 of the step just ended. With a weight
  // of 3.5 the limit becomes 15 + 4 = 19, and a seconds weight of 1.5 puts the deadline 2 seconds
  // after the current time.
  EXPECT_EQ(job.CleanupUnits, 15 + c.extraUnits);
  EXPECT_EQ(job.CleanupDeadline, clock.now.AddSeconds(c.extraSeconds));
  EXPECT_EQ(Step(1, field::kStepStatus), "Complete - Cancelled");
  EXPECT_EQ(Step(1, field::kStepRC), "99");
  EXPECT_EQ(Step(2, field::kStepStatus), "Skipped");
  EXPECT_EQ(Step(3, field::kStepStatus), "Running");
  ASSERT_EQ(runner.launches.size(), 2u);
  EXPECT_EQ(runner.launches[1].record.stepNumber, 3);
  EXPECT_EQ(runner.launches[1].record.taskJobRc, 99);
  // The slot is not given back between the steps; the cleanup step runs on in slot 1.
  EXPECT_EQ(Task(field::kJobIndex), "1");
  EXPECT_TRUE(slots.JobSlotUsed(1));
  ExpectInOrder(ActiveReport(),
                {StepStatusLine(1, "Running"), "\r\nlast words\r\n", "\r\n\r\nCancelling...\r\n",
                 StepStatusLine(1, "Complete - Cancelled"), Line("Step Return Code:", "99"),
                 Line("System Units:", "5"), "\r\n\r\nSearching for cleanup steps...\r\n",
                 StepStatusLine(2, "Skipped"), StepStatusLine(3, "Running")});
  EXPECT_EQ(Report(), ActiveReport() + "\r\n");
  EXPECT_FALSE(DependantReleased());
  // The run goes on: nothing ended that the database would lose.
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(LogText(), "");
}

// The name field becomes part of the test name, so gtest needs it to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Weights, CleanupStepTest,
                         ::testing::Values(WeightCase{"Defaults", 0, 0, 0, 0},
                                           WeightCase{"HalfRoundsDown", 2.5, 30, 2, 30},
                                           WeightCase{"HalfRoundsUp", 3.5, 1.5, 4, 2}),
                         [](const auto& param) { return param.param.name; });

// The usage accounting keeps the task's units in 64 bits; half a day at 100 MB passes 32.
TEST_F(StepControlTest, CancelOfARunPastThirtyTwoBitsOfUnitsStartsItsCleanupStep) {
  AddSteps({{"00", "04"}, {"99", "99"}});
  // This is above 2147483647, the largest signed 32-bit number. With the 5 units of the ended
  // step, both the row and the slot must arrive at 3000000005 without wrapping.
  lists.WIN(kTaskStore, taskKey, field::kUnits, "3000000000");
  StartRun();
  runner.QueueReply(1, RunningReply());
  runner.QueueReply(1, EndReply());

  EXPECT_TRUE(control.CancelRunningTask(taskKey));

  EXPECT_EQ(Task(field::kUnits), "3000000005");
  EXPECT_EQ(slots.JobInfo(1).CleanupUnits, int64_t{3'000'000'005});
  EXPECT_EQ(Task(field::kStatus), "Running - Cancelling");
  EXPECT_EQ(Step(2, field::kStepStatus), "Running");
  EXPECT_EQ(LogText(), "");
}

// "END " has been sent: a cleanup step that cannot be chosen ends the cancelled run at once.
TEST_F(StepControlTest, CancelWhoseCleanupStepCannotBeChosenEndsTheRun) {
  AddSteps({{"00", "04"}, {"99", "99"}});
  StartRun();
  // The text cannot be read as a number, so looking at step 2 raises a type mismatch. It is
  // written after StartRun so that the error falls within the cancel.
  lists.WIN(kStepStore, StepKey(taskKey, 2), field::kMaxRC, "ninety-nine");
  runner.QueueReply(1, RunningReply());
  runner.QueueReply(1, EndReply());

  EXPECT_TRUE(control.CancelRunningTask(taskKey));

  EXPECT_THAT(runner.sent, ElementsAre(Sent{1, "KILL", 0}, Sent{1, "END ", 0}));
  ExpectRunEnded();
  EXPECT_EQ(Task(field::kJobRC), "99");
  // The step was neither started nor passed over, so it keeps its first status instead of becoming
  // Skipped.
  EXPECT_EQ(Step(2, field::kStepStatus), "Pending");
  EXPECT_EQ(saves, 1);
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while choosing the next step (" + taskKey +
                                   ")!\nType mismatch"));
}

// The fields up to throughKillTask set up the run; those from taskRcAfter on are the expected
// results.
struct EndedCancelCase {
  std::string name;
  int32_t steps;  // step 2, where there is one, does not admit 99
  std::string jobRc;
  std::string maxRc;
  std::string nizv;
  std::string repCancel;
  bool throughKillTask;
  std::string taskRcAfter;
  bool released;
  bool requeued;
  bool notAgainText;

  friend void PrintTo(const EndedCancelCase& c, std::ostream* out) { *out << c.name; }
};

class EndedCancelTest : public StepControlTest,
                        public ::testing::WithParamInterface<EndedCancelCase> {};

TEST_P(EndedCancelTest, CancelWithoutCleanupStepEndsTheRun) {
  const EndedCancelCase& c = GetParam();
  AddSteps(c.steps == 1 ? std::vector<StepSpec>{{"00", "04"}}
                        : std::vector<StepSpec>{{"00", "04"}, {"00", "04"}});
  lists.WIN(kTaskStore, taskKey, field::kMaxRC, c.maxRc);
  lists.WIN(kTaskStore, taskKey, field::kNIzv, c.nizv);
  lists.WIN(kTaskStore, taskKey, field::kRepCancel, c.repCancel);
  StartRun();
  // StartRun leaves the job RC at 01, so the case's own code has to be written after it.
  lists.WIN(kTaskStore, taskKey, field::kJobRC, c.jobRc);
  runner.QueueReply(1, RunningReply());
  runner.QueueReply(1, EndReply());

  // For a running task KillTask leads to the same cancel, so both ways share all the checks below.
  EXPECT_TRUE(c.throughKillTask ? control.KillTask(taskKey) : control.CancelRunningTask(taskKey));

  EXPECT_THAT(runner.sent, ElementsAre(Sent{1, "KILL", 0}, Sent{1, "END ", 0}));
  EXPECT_EQ(runner.launches.size(), 1u);
  ExpectRunEnded();
  // A job RC of 01 is raised to 99 by the cancel, but in the case that begins with 00 it is still
  // 00 at the end, although the step itself gets 99.
  EXPECT_EQ(Task(field::kJobRC), c.taskRcAfter);
  EXPECT_EQ(Step(1, field::kStepStatus), "Complete - Cancelled");
  EXPECT_EQ(Step(1, field::kStepRC), "99");
  std::vector<std::string> report = {StepStatusLine(1, "Complete - Cancelled"),
                                     "\r\n\r\nSearching for cleanup steps...\r\n"};
  // Step 2 admits 00 to 04 and the search runs with 99, so it is reported as skipped before the
  // task's closing lines.
  if (c.steps == 2) report.push_back(StepStatusLine(2, "Skipped"));
  report.push_back(TaskStatusLine("Complete - Cancelled"));
  report.push_back(Line("Task RC:", c.taskRcAfter));
  ExpectInOrder(ActiveReport(), report);
  const std::string notAgain =
      "\r\n\r\nTask will not be executed again because Task RC = 0.\r\n\r\n";
  EXPECT_EQ(ActiveReport().ends_with(notAgain), c.notAgainText);
  EXPECT_THAT(InfoFile(), HasSubstr("Complete - Cancelled"));
  // In these cases the dependant is let go when the final job RC does not exceed the task's
  // kMaxRC: 99 fails against 04 and passes against 99, and 00 passes against 04.
  EXPECT_EQ(DependantReleased(), c.released);
  EXPECT_EQ(Requeued(), c.requeued);
  if (c.requeued) {
    EXPECT_EQ(lists.GFL(kTaskStore, nextRunKey, field::kStatus), "Waiting");
  }
  // Saved once, also when KillTask saves after the cancel.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(LogText(), "");
}

// A cancelled task with nizv -1 or True is queued again unless its job RC is 0, and a repCancel of
// 0 does not prevent it. The RC 0 case has repCancel 1 and still gets no next run, just the
// closing text in the report.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndedCancelTest,
    ::testing::Values(EndedCancelCase{"LastStepHoldsDependantsBelowMaxRc99", 1, "01", "04", "0",
                                      "0", false, "99", false, false, false},
                      EndedCancelCase{"NoStepAdmits99", 2, "01", "04", "0", "0", false, "99", false,
                                      false, false},
                      EndedCancelCase{"MaxRc99ReleasesDependants", 2, "01", "99", "0", "0", false,
                                      "99", true, false, false},
                      EndedCancelCase{"RepeatingTaskRunsAgainWhateverRepCancel", 1, "01", "04",
                                      "-1", "0", false, "99", false, true, false},
                      EndedCancelCase{"RepeatingTaskOfRcZeroDoesNotRunAgain", 1, "00", "04", "-1",
                                      "1", false, "00", true, false, true},
                      EndedCancelCase{"ThroughKillTask", 2, "01", "04", "True", "0", true, "99",
                                      false, true, false}),
    [](const auto& param) { return param.param.name; });

TEST_F(StepControlTest, CancelLeavesHeldAndCancellingRunsAlone) {
  struct Case {
    std::string status;
    bool cancelling;
  };
  const std::vector<Case> cases = {
      {"Running - Hold", false}, {"Running - Cancelling", true}, {"Running", true}};
  AddSteps({{"00", "04"}, {"99", "99"}});
  // One run serves all three cases, because a refused cancel must leave the row, the step and the
  // slot as they were.
  StartRun();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    lists.WIN(kTaskStore, taskKey, field::kStatus, c.status);
    // In the last case the status is plain Running and just this flag is set, so the flag by
    // itself has to be enough to refuse a second cancel.
    slots.JobInfo(1).Cancelling = c.cancelling;
    saves = 0;

    EXPECT_FALSE(control.CancelRunningTask(taskKey));
    EXPECT_EQ(saves, 0);
    // KillTask saves in every case but a finished task.
    EXPECT_FALSE(control.KillTask(taskKey));
    EXPECT_EQ(saves, 1);

    EXPECT_THAT(runner.sent, IsEmpty());
    EXPECT_EQ(Task(field::kStatus), c.status);
    EXPECT_EQ(Task(field::kJobRC), "01");
    EXPECT_EQ(Step(1, field::kStepStatus), "Running");
    EXPECT_TRUE(slots.JobSlotUsed(1));
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(StepControlTest, StopEndsTheRunWithoutCleanupStepsOrDependants) {
  AddSteps({{"00", "04"}, {"99", "99"}});
  // With a limit of 99 neither 01 nor 99 would hold the dependant back, so if it stays unreleased,
  // that is due to the stop itself.
  lists.WIN(kTaskStore, taskKey, field::kMaxRC, "99");
  StartRun();
  runner.QueueReply(1, RunningReply());
  runner.QueueReply(1, EndReply("last words"));

  EXPECT_TRUE(control.StopRunningTask(taskKey));

  EXPECT_THAT(runner.sent, ElementsAre(Sent{1, "KILL", 0}, Sent{1, "END ", 0}));
  EXPECT_EQ(runner.launches.size(), 1u);
  ExpectRunEnded();
  EXPECT_EQ(Step(1, field::kStepStatus), "Complete - Cancelled");
  // Unlike a cancel, a stop writes no 99: the step keeps 00 and the job RC stays 01. No cleanup
  // step is searched for either, which leaves step 2 Pending.
  EXPECT_EQ(Step(1, field::kStepRC), "00");
  EXPECT_EQ(Task(field::kJobRC), "01");
  EXPECT_EQ(Step(2, field::kStepStatus), "Pending");
  EXPECT_EQ(Task(field::kUnits), "000000015");
  ExpectInOrder(ActiveReport(),
                {StepStatusLine(1, "Running"), "\r\nlast words\r\n",
                 StepStatusLine(1, "Complete - Cancelled"), Line("System Units:", "5"),
                 TaskStatusLine("Complete - Cancelled"), Line("Total System Units:", "15")});
  EXPECT_THAT(ActiveReport(), Not(HasSubstr("Cancelling...")));
  // The info file is written after the step's final figures are in the task's totals.
  std::string unitsLine;
  // The expected line is built with the info file's own writer, so its layout is not repeated
  // here. The 15 units are the initial 10 plus the step's 5.
  WriteInfoLine(unitsLine, "System Units", "15");
  EXPECT_THAT(InfoFile(), HasSubstr(unitsLine));
  EXPECT_FALSE(DependantReleased());
  EXPECT_FALSE(Requeued());
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(LogText(), "");
}

// A limit broken while the cleanup step runs stops the task.
TEST_F(StepControlTest, StopDuringTheCleanupStepEndsTheCancelledRun) {
  AddSteps({{"00", "04"}, {"99", "99"}});
  StartRun();
  runner.QueueReply(1, RunningReply());
  runner.QueueReply(1, EndReply());
  ASSERT_TRUE(control.CancelRunningTask(taskKey));
  ASSERT_EQ(Step(2, field::kStepStatus), "Running");
  // The cleanup step runs in the same slot, and ending it takes a KILL and an END exchange of its
  // own, hence two more replies.
  runner.QueueReply(1, RunningReply());
  runner.QueueReply(1, EndReply());

  EXPECT_TRUE(control.StopRunningTask(taskKey));

  ExpectRunEnded();
  EXPECT_EQ(Step(2, field::kStepStatus), "Complete - Cancelled");
  // The 99 comes from the earlier cancel; the stop leaves it in place.
  EXPECT_EQ(Task(field::kJobRC), "99");
  // The initial 10 units plus 5 for each of the two ended steps make 20.
  EXPECT_EQ(Task(field::kUnits), "000000020");
  ExpectInOrder(ActiveReport(),
                {StepStatusLine(2, "Running"), StepStatusLine(2, "Complete - Cancelled"),
                 TaskStatusLine("Complete - Cancelled")});
  // The one save belongs to the stop. The cancel before it started a cleanup step and so ended no
  // run.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(LogText(), "");
}

// A stopped task gets a next run when three things hold together: nizv is -1, the job RC is not 0
// and repCancel is 1. Each of the first three cases lacks exactly one of them. A cancel differs in
// that it does not ask for repCancel.
TEST_F(StepControlTest, StopQueuesTheNextRunOnlyWhenRepCancelAllowsIt) {
  struct Case {
    std::string nizv;
    std::string jobRc;
    std::string repCancel;
    bool requeued;
  };
  // The one case that queues a run comes last: its row stays.
  const std::vector<Case> cases = {{"-1", "01", "0", false},
                                   {"-1", "00", "1", false},
                                   {"0", "01", "1", false},
                                   {"-1", "01", "1", true}};
  AddSteps({{"00", "04"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nizv + " " + c.jobRc + " " + c.repCancel);
    // The stop in the previous pass closed the row, so status and current step are put back to let
    // StartRun begin step 1 again.
    lists.WIN(kTaskStore, taskKey, field::kStatus, "Ready");
    lists.WIN(kTaskStore, taskKey, field::kCurStep, "0000");
    lists.WIN(kTaskStore, taskKey, field::kNIzv, c.nizv);
    lists.WIN(kTaskStore, taskKey, field::kRepCancel, c.repCancel);
    StartRun();
    lists.WIN(kTaskStore, taskKey, field::kJobRC, c.jobRc);
    runner.QueueReply(1, RunningReply());
    runner.QueueReply(1, EndReply());
    saves = 0;

    EXPECT_TRUE(control.StopTask(taskKey));

    ExpectRunEnded();
    EXPECT_EQ(Requeued(), c.requeued);
    EXPECT_EQ(saves, 1);
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(StepControlTest, KillAndStopOfAQueuedTaskCancelItAtOnce) {
  // Both operations must treat a task with no running step alike: close the row at once, send the
  // runner nothing and leave dependants waiting.
  const std::vector<std::function<bool(const std::string&)>> operations = {
      [this](const std::string& key) { return control.KillTask(key); },
      [this](const std::string& key) { return control.StopTask(key); }};
  for (size_t operation = 0; operation < operations.size(); ++operation) {
    for (const std::string status : {"Waiting", "Waiting - Hold", "Ready"}) {
      SCOPED_TRACE(std::to_string(operation) + " " + status);
      lists.WIN(kTaskStore, taskKey, field::kStatus, status);
      // Cleared so that the end time checked below can only come from this pass.
      lists.WIN(kTaskStore, taskKey, field::kEnd, "");
      saves = 0;
      // The report grows with each pass, so the text so far is kept and the checks look just at
      // what this pass appended.
      const std::string before = Report();

      EXPECT_TRUE(operations[operation](taskKey));

      EXPECT_EQ(Task(field::kStatus), "Complete - Cancelled");
      EXPECT_EQ(Task(field::kEnd), FormatTimestamp(clock.now));
      const std::string report = Report();
      // This has to stop the test on failure, since substr throws when the start lies beyond the
      // end of a shorter report.
      ASSERT_TRUE(report.starts_with(before));
      ExpectInOrder(report.substr(before.size()),
                    {"    Task Backup - 000042\r\n", TaskStatusLine("Complete - Cancelled"),
                     Line("Complete Time:", FormatGeneralDate(clock.now))});
      EXPECT_THAT(InfoFile(), HasSubstr("Complete - Cancelled"));
      EXPECT_EQ(saves, 1);
    }
  }
  EXPECT_THAT(runner.sent, IsEmpty());
  EXPECT_FALSE(DependantReleased());
  EXPECT_EQ(LogText(), "");
}

TEST_F(StepControlTest, KillAndStopRefuseAFinishedTaskWithoutSaving) {
  for (const std::string status : {"Complete", "Complete - Cancelled", "Complete - Unfinished"}) {
    SCOPED_TRACE(status);
    lists.WIN(kTaskStore, taskKey, field::kStatus, status);
    const std::string before = Report();

    EXPECT_FALSE(control.KillTask(taskKey));
    EXPECT_FALSE(control.StopTask(taskKey));

    EXPECT_EQ(Task(field::kStatus), status);
    // The row has no end time to begin with, so a refusal that still closed the task would show up
    // here.
    EXPECT_EQ(Task(field::kEnd), "");
    EXPECT_EQ(Report(), before);
  }
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(LogText(), "");
}

// exchanges is the number of commands sent: one per busy reply plus the one that is answered, with
// a limit of five. Four busy replies and an answer make 5 and count as confirmed; five busy
// replies also make 5 but leave the request unconfirmed.
struct BusyCase {
  std::string name;
  bool resume;
  int busyReplies;
  bool answerFollows;  // a reply that is not busy after the busy ones
  int exchanges;
  bool confirmed;

  friend void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }
};

class BusyRunnerTest : public StepControlTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyRunnerTest, HoldAndResumeRepeatWhileTheRunnerIsBusy) {
  const BusyCase& c = GetParam();
  AddSteps({{"00", "04"}});
  StartRun();
  // The held status is written directly instead of calling the pause, so that the sent list holds
  // nothing but the resume's commands.
  if (c.resume) lists.WIN(kTaskStore, taskKey, field::kStatus, "Running - Hold");
  for (int i = 0; i < c.busyReplies; ++i) runner.QueueReply(1, BusyReply());
  if (c.answerFollows) runner.QueueReply(1, RunningReply());

  EXPECT_TRUE(c.resume ? control.ResumeRunningTask(taskKey, 1)
                       : control.PauseRunningTask(taskKey, 1));

  EXPECT_EQ(runner.sent, SentTimes(c.exchanges, {1, c.resume ? "STRT" : "STOP", 0}));
  // Giving up after five busy replies still changes the status and returns true. The log entry is
  // the one sign that the runner did not confirm.
  EXPECT_EQ(Task(field::kStatus), c.resume ? "Running" : "Running - Hold");
  const std::string unconfirmed =
      LogEntry("The step runner did not confirm the " + std::string(c.resume ? "resume" : "hold") +
               " (" + taskKey + ").");
  if (c.confirmed) {
    EXPECT_EQ(LogText(), "");
  } else {
    EXPECT_THAT(LogText(), HasSubstr(unconfirmed));
  }
  EXPECT_EQ(saves, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusyRunnerTest,
    ::testing::Values(BusyCase{"HoldAtOnce", false, 0, true, 1, true},
                      BusyCase{"HoldAfterThreeBusy", false, 3, true, 4, true},
                      BusyCase{"HoldAtTheLastExchange", false, 4, true, 5, true},
                      BusyCase{"HoldGivenUpAfterFiveBusy", false, 5, false, 5, false},
                      BusyCase{"ResumeAfterThreeBusy", true, 3, true, 4, true},
                      BusyCase{"ResumeGivenUpAfterFiveBusy", true, 5, false, 5, false}),
    [](const auto& param) { return param.param.name; });

// The server does not wait on for a runner that has not answered: the monitor asks it again.
TEST_F(StepControlTest, ARunnerLateWithItsReplyIsNotAskedAgainHere) {
  AddSteps({{"00", "04"}});
  StartRun();
  RunnerReply late;
  late.late = true;
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resume" : "hold");
    // Emptied so that the check below counts the commands of this pass alone.
    runner.sent.clear();
    lists.WIN(kTaskStore, taskKey, field::kStatus, resume ? "Running - Hold" : "Running");
    runner.QueueReply(1, late);

    // A hold the runner did not take leaves the task polled, so its loss can be seen.
    EXPECT_EQ(resume ? control.ResumeRunningTask(taskKey, 1) : control.PauseRunningTask(taskKey, 1),
              resume);
    EXPECT_EQ(runner.sent, SentTimes(1, {1, resume ? "STRT" : "STOP", 0}));
    // Both passes end at Running for different reasons: the resume sets it although unconfirmed,
    // and the failed hold leaves it as it was.
    EXPECT_EQ(Task(field::kStatus), "Running");
    EXPECT_THAT(LogText(), HasSubstr(LogEntry("The step runner did not confirm the " +
                                              std::string(resume ? "resume" : "hold") + " (" +
                                              taskKey + ").")));
  }
}

// Only a text length of -1 together with the result 258 says busy.
TEST_F(StepControlTest, AReplyWithTextIsNoBusyReply) {
  AddSteps({{"00", "04"}});
  StartRun();
  RunnerReply reply = test::ScriptedStepRunner::Reply(1, 0, "held");
  reply.status.result = runner::kResultBusy;
  runner.QueueReply(1, reply);

  EXPECT_TRUE(control.PauseRunningTask(taskKey, 1));

  EXPECT_EQ(runner.sent, SentTimes(1, {1, "STOP", 0}));
  EXPECT_EQ(Task(field::kStatus), "Running - Hold");
}

// A held task is not polled: a lost runner would leave it held for good.
TEST_F(StepControlTest, HoldOfALostRunnerLeavesTheTaskForTheMonitorToEnd) {
  AddSteps({{"00", "04"}});
  StartRun();
  runner.MarkLost(1);
  runner.QueueReply(1, LostReply(runner::kStateEnded));

  EXPECT_FALSE(control.PauseRunningTask(taskKey, 1));

  EXPECT_EQ(runner.sent, SentTimes(1, {1, "STOP", 0}));
  EXPECT_EQ(Task(field::kStatus), "Running");
  EXPECT_THAT(LogText(),
              HasSubstr(LogEntry("The step runner did not confirm the hold (" + taskKey + ").")));
}

TEST_F(StepControlTest, CancelOfALostRunnerWhoseCleanupCannotStartEndsTheRun) {
  AddSteps({{"00", "04"}, {"99", "99"}});
  StartRun();
  runner.MarkLost(1);
  // Set after StartRun, because step 1 still has to be launched; the next launch is that of the
  // cleanup step.
  runner.launchSucceeds = false;
  runner.QueueReply(1, LostReply(runner::kStateEnded));
  runner.QueueReply(1, LostReply(runner::kStateEnding));

  EXPECT_TRUE(control.KillTask(taskKey));

  // The failed attempt is counted too, so step 1 and the cleanup step make 2.
  EXPECT_EQ(runner.launches.size(), 2u);
  ExpectRunEnded();
  EXPECT_EQ(Step(2, field::kStepStatus), "Pending");
  ExpectInOrder(ActiveReport(),
                {"\r\nStep runner lost: no answer\r\n", "Searching for cleanup steps...",
                 TaskStatusLine("Complete - Cancelled")});
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while executing the step (" +
                                   StepKey(taskKey, 2) + ")!\n"));
  EXPECT_EQ(saves, 1);
}

TEST_F(StepControlTest, PriorityGoesToARunningStepAndAlwaysIntoTheCpuField) {
  struct Case {
    bool running;
    int32_t priority;
    std::string cpu;
  };
  AddSteps({{"00", "04"}});
  for (const Case& c : std::vector<Case>{{false, 45, "45"}, {true, 45, "45"}, {true, 5, "05"}}) {
    SCOPED_TRACE(c.priority);
    // The first case needs a task without a running step, so the run starts at the second case.
    // The third finds a job index in the row and goes on with the same run.
    if (c.running && Task(field::kJobIndex).empty()) StartRun();
    if (c.running) runner.QueueReply(1, RunningReply());
    runner.sent.clear();

    EXPECT_TRUE(control.SetTaskPriority(taskKey, c.priority));

    // The field holds at least two digits, so priority 5 is stored as 05, while the runner is sent
    // the plain number.
    EXPECT_EQ(Task(field::kCPU), c.cpu);
    EXPECT_EQ(runner.sent, SentTimes(c.running ? 1 : 0, {1, "PRTY", c.priority}));
  }
  EXPECT_EQ(saves, 0);
}

TEST_F(StepControlTest, DiagnosticGoesOnlyToARunningStep) {
  AddSteps({{"00", "04"}});
  // With no step running there is nobody to ask, and that counts as success, not as an error.
  EXPECT_TRUE(control.RunDiagnostic(taskKey));
  EXPECT_THAT(runner.sent, IsEmpty());

  StartRun();
  runner.QueueReply(1, RunningReply());
  EXPECT_TRUE(control.RunDiagnostic(taskKey));
  EXPECT_EQ(runner.sent, SentTimes(1, {1, "DIAG", 1}));
  EXPECT_EQ(LogText(), "");
}

class RemoveTaskTest : public StepControlTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RemoveTaskTest, RemovalDeletesTheRowsAndTheMarker) {
  const bool prune = GetParam();
  WriteSetting(settings, setting::kCLF, "1");
  AddSteps({{"00", "04"}, {"00", "04"}});
  lists.WIN(kTaskStore, taskKey, field::kStatus, "Complete");
  // A task whose key merely begins with this one's.
  const std::string otherKey = taskKey + "X";
  AddTask(otherKey, "BackupX", {{field::kStatus, "Complete"}});
  AddStep(otherKey, 1, {{field::kParent, otherKey}});
  // Two older runs of the same name.
  const std::vector<std::string> oldRuns = {paths.QueuePath + "DOM/ann/Backup/000040",
                                            paths.QueuePath + "DOM/ann/Backup/000041"};
  int hoursAgo = 2;
  for (const std::string& oldRun : oldRuns) {
    fs::create_directories(oldRun);
    test::WriteFileBytes(oldRun + "/Report.txt", "old");
    // The folder time is set last because creating the report inside changes it. Run 40 becomes
    // two hours old and run 41 one hour, so age and number give the same order.
    fs::last_write_time(oldRun, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo--));
  }

  EXPECT_TRUE(control.RemoveTasks({taskKey}, prune));

  EXPECT_FALSE(lists.ListItemExists(kTaskStore, taskKey));
  EXPECT_FALSE(lists.ListItemExists(kStepStore, StepKey(taskKey, 1)));
  EXPECT_FALSE(lists.ListItemExists(kStepStore, StepKey(taskKey, 2)));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, otherKey));
  EXPECT_TRUE(lists.ListItemExists(kStepStore, StepKey(otherKey, 1)));
  EXPECT_FALSE(fs::exists(runFolder + "/ACTIVE.ACT"));
  // Only the marker leaves the task's own run folder; the report outlives the removal of the rows.
  EXPECT_TRUE(fs::exists(runFolder + "/Report.txt"));
  // Pruning takes both older runs, and without it neither is touched.
  for (const std::string& oldRun : oldRuns) EXPECT_EQ(fs::exists(oldRun), !prune) << oldRun;
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(LogText(), "");
}

TEST_F(StepControlTest, RemovingSeveralTasksRemovesEachThatExistsAndLogsTheRest) {
  AddSteps({{"00", "04"}});
  lists.WIN(kTaskStore, taskKey, field::kStatus, "Complete");
  const std::string otherKey = TaskKey(77, "Other");
  AddTask(otherKey, "Other", {{field::kStatus, "Complete"}});
  AddStep(otherKey, 1, {{field::kParent, otherKey}});
  const std::string ghost = TaskKey(99, "Ghost");

  // The unknown key stands in the middle, so the removal of the last task shows that an error does
  // not end the loop. One failure is enough to make the whole call return false.
  EXPECT_FALSE(control.RemoveTasks({taskKey, ghost, otherKey}, false));

  for (const std::string& key : {taskKey, otherKey}) {
    EXPECT_FALSE(lists.ListItemExists(kTaskStore, key)) << key;
    EXPECT_FALSE(lists.ListItemExists(kStepStore, StepKey(key, 1))) << key;
  }
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, dependantKey));
  EXPECT_THAT(LogText(),
              HasSubstr(LogEntry("Error occurred while removing the task form the "
                                 "queue(" +
                                 ghost + ")!\n" + AppError::ElementNotFound().Description())));
}

INSTANTIATE_TEST_SUITE_P(Prune, RemoveTaskTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Pruned" : "NotPruned"; });

TEST_F(StepControlTest, ErrorsAreLoggedUnderTheOperationsText) {
  struct Case {
    std::string name;
    std::function<bool()> operation;
    std::string entry;
  };
  const std::string ghost = TaskKey(99, "Ghost");
  const std::string notFound = AppError::ElementNotFound().Description();
  const std::string mismatch = AppError::TypeMismatch().Description();
  const std::string subscript = AppError::Subscript().Description();
  // A task in the queue that holds no job slot.
  const std::string queued = dependantKey;
  // Pause and resume are given a key without a row as well as slot 31, and the subscript error
  // shows that the slot is looked up first.
  const std::vector<Case> cases = {
      {"RunDiagnostic", [&] { return control.RunDiagnostic(ghost); },
       "Error occurred while running diagnostic!\n" + notFound},
      {"KillTask", [&] { return control.KillTask(ghost); },
       "Error occurred while killing the task (" + ghost + ")!\n" + notFound},
      {"StopTask", [&] { return control.StopTask(ghost); },
       "Error occurred while killing the task (" + ghost + ")!\n" + notFound},
      {"CancelRunningTask", [&] { return control.CancelRunningTask(queued); },
       "Error occurred while canceling the task (" + queued + ")!\n" + mismatch},
      {"StopRunningTask", [&] { return control.StopRunningTask(queued); },
       "Error occurred while stopping the task (" + queued + ")!\n" + mismatch},
      {"PauseRunningTask", [&] { return control.PauseRunningTask(ghost, 31); },
       "Error occurred while trying to pause the task (" + ghost + ")!\n" + subscript},
      {"ResumeRunningTask", [&] { return control.ResumeRunningTask(ghost, 31); },
       "Error occurred while resuming task (" + ghost + ")!\n" + subscript},
      {"SetTaskPriority", [&] { return control.SetTaskPriority(ghost, 22); },
       "Error occurred while setting the task priority (" + ghost + ")!\n" + notFound},
      {"RemoveTasks", [&] { return control.RemoveTasks({ghost}, true); },
       "Error occurred while removing the task form the queue(" + ghost + ")!\n" + notFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kill and stop expect the same entry, so one left from an earlier case could satisfy the next
    // check.
    fs::remove(log.FilePath());
    EXPECT_FALSE(c.operation());
    EXPECT_THAT(LogText(), HasSubstr(LogEntry(c.entry)));
  }
  EXPECT_EQ(lists.GFL(kTaskStore, queued, field::kStatus), "Waiting");
  EXPECT_THAT(runner.sent, IsEmpty());
  // An operation that ends in an error does not save, and that includes KillTask and StopTask.
  EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace k5
