/*
 * Runs MonitorTick against queued tasks, a scripted runner and a settable clock, and checks what a
 * tick leaves in the task and step rows, the report, the slots, the log and the save count. A
 * typical test adds a task, has its first step started through the real launch, queues the
 * runner's replies and then ticks. Replies are used up in the order of the requests, so they must
 * be queued beforehand and in that order: the status first, then the diagnostic, or the kill and
 * the end. The fixture keeps the tick state between calls, which the interval and log-once tests
 * need.
 */
#include "engine/ticks/monitor_tick.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/database/requeue_task.h"
#include "core/database/task_counter.h"
#include "core/dates/date_texts.h"
#include "core/folders/run_folders.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"
#include "engine/control/step_control.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/step_sequencing.h"
#include "engine/ticks/task_limits.h"
#include "runner/record_codec.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_step_runner.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr uint8_t kStepRunning = 1;
// RunEndTest counts this sentence in the report, so it must match the engine's text to the letter.
constexpr std::string_view kNotAgain = "Task will not be executed again because Task RC = 0.";

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The return-code window of one step.
using Window = test::StepSpec;

// Tasks started through the real step launch in slot 1, with a scripted runner behind it; the
// monitor's saves are counted.
class MonitorTickTest : public test::EngineFixture {
 protected:
  // The engine runs over this test's step control.
  MonitorTickTest() : EngineFixture(&control) {}

  // Writes the defaults first and the caller's fields after them, so a test can override a default
  // such as MaxRunTime "0" with "60". Number 1 with the name "Build" gives ID "000001" and a run
  // folder ending in "DOM/ann/Build/000001".
  std::string AddQueuedTask(int32_t number, const std::string& name,
                            const std::vector<Window>& windows, const Fields& fields = {}) {
    const std::string taskKey = TaskKey(number, name);
    const std::string id = PadNumber(number, 6);
    // The Repeat text is laid out by position: 4 digits, 38 blanks and 6 characters, 48 in all.
    // Another number of blanks would shift its tail.
    AddRunnableTask(taskKey, name,
                    {{field::kID, id},
                     {field::kClass, "A"},
                     {field::kQueuePriority, "000100"},
                     {field::kRepeat, "0000" + std::string(38, ' ') + "0000ED"},
                     {field::kNIzv, "0"},
                     {field::kRF, paths.QueuePath + "DOM/ann/" + name + "/" + id},
                     {field::kMaxRunTime, "0"},
                     {field::kRepCancel, "0"}});
    AddSteps(taskKey, windows, {{field::kSSMem, "0"}, {field::kParent, taskKey}});
    for (const auto& [key, value] : fields) lists.WIN(kTaskStore, taskKey, key, value);
    // Comes after the overrides, so the folders are made for the row as the test wants it. This is
    // EXPECT because ASSERT returns without a value and does not compile in a function that
    // returns a string.
    EXPECT_TRUE(EnsureTaskFolders(context, paths, taskKey));
    return taskKey;
  }

  // A queued task whose first step the scheduler has just started.
  std::string AddRunningTask(int32_t number, const std::string& name,
                             const std::vector<Window>& windows, const Fields& fields = {}) {
    const std::string taskKey = AddQueuedTask(number, name, windows, fields);
    // After the real launch slot 1 is taken and the row's JobIndex is "1"; the tests of a run's
    // end check that both are given back.
    EXPECT_TRUE(StartNextStep(engine, true, taskKey, 1));
    return taskKey;
  }

  // Queues one reply. With a nonzero usageValid the tick follows "STAT" with "DIAG" when one is
  // due, and that request takes a reply of its own, so the caller then has to queue two.
  void StepRuns(uint8_t usageValid = 0) {
    RunnerReply reply = test::ScriptedStepRunner::Reply(kStepRunning);
    reply.status.usageValid = usageValid;
    runner.QueueReply(1, reply);
  }
  // The status reply that tells the step has ended, then the reply to "END ".
  void StepEnds(int32_t rc, std::string text = {}) {
    runner.QueueReply(1, test::ScriptedStepRunner::Reply(runner::kStateEnded, rc));
    // The text travels with the second reply and ends up in Report.txt, where the tests look for
    // it.
    runner.QueueReply(1, test::ScriptedStepRunner::Reply(runner::kStateEnding, rc, text));
  }
  // The replies a cancel or stop takes: "KILL", then "END ".
  void StepKilled() {
    // The 143 is the killed step's code and does not become the task's: after a cancel JobRC is
    // "99".
    runner.QueueReply(1, test::ScriptedStepRunner::Reply(runner::kStateEnded, 143));
    runner.QueueReply(1, test::ScriptedStepRunner::Reply(runner::kStateEnding, 143));
  }

  // Passes the same save function that control is built with, so a save made by the tick and one
  // made by a cancel land in one count.
  void Tick() { MonitorTick({engine, lists.taskSets(), limits, control, console, save, state}); }

  // Covers the whole test so far, since the tests never clear runner.sent; expected lists
  // therefore grow from tick to tick. The launch is not among them. The codes are four characters
  // long, hence the blank in "END ".
  std::vector<std::string> SentCodes() const {
    std::vector<std::string> codes;
    for (const auto& sent : runner.sent) codes.push_back(sent.code);
    return codes;
  }

  std::string Task(const std::string& taskKey, std::string_view field) const {
    return lists.GFL(kTaskStore, taskKey, field);
  }
  std::string Step(const std::string& taskKey, int32_t step, std::string_view field) const {
    return lists.GFL(kStepStore, StepKey(taskKey, step), field);
  }
  std::string Report(const std::string& taskKey) const {
    return test::ReadFileBytes(Task(taskKey, field::kRF) + "/Report.txt");
  }
  void Set(const SettingKey& key, const std::string& value) {
    settings.Set(key.section, key.name, value);
  }

  TaskLimits limits{lists, classes, slots, clock, log};
  int saves = 0;
  // Counts the call and reports success. The lambda captures this, so copies of the function still
  // raise the one counter.
  std::function<bool()> save = [this] { return ++saves > 0; };
  // Declared after save, which its constructor takes. The base class is built earlier still and
  // receives control's address, so the base constructor may store that pointer but must not call
  // through it.
  StepControl control{engine, save, std::chrono::milliseconds(0)};
  MonitorTickState state;
};

// One way for step 1 to end, with the rows expected after a single tick. rc is the number the
// runner reports and jobRc the two-digit text in the row, so 5 goes with "05".
struct StepEndCase {
  std::string name;
  std::vector<Window> windows;
  int32_t rc;
  std::string jobRc;
  std::string status;
  // Entry 0 belongs to step 1, as steps are numbered from 1.
  std::vector<std::string> stepStatuses;

  // GoogleTest finds this through argument-dependent lookup and prints the case name on failure
  // instead of the raw bytes of the struct.
  friend void PrintTo(const StepEndCase& c, std::ostream* out) { *out << c.name; }
};

// WithParamInterface adds the parameter to the existing fixture, so TEST_F and TEST_P tests can
// share its helpers.
class StepEndTest : public MonitorTickTest, public ::testing::WithParamInterface<StepEndCase> {};

// One tick must do the whole step end: read the status, send "END ", and either start the next
// step or close the run. Slot, JobIndex and End are checked against the expected status, because
// they change just when the run ends.
TEST_P(StepEndTest, ReturnCodeChainsTheNextStepOrCompletes) {
  const StepEndCase& c = GetParam();
  const std::string taskKey = AddRunningTask(1, "Build", c.windows);
  StepEnds(c.rc, "last lines");

  Tick();

  EXPECT_EQ(Task(taskKey, field::kJobRC), c.jobRc);
  EXPECT_EQ(Task(taskKey, field::kStatus), c.status);
  EXPECT_EQ(Step(taskKey, 1, field::kStepRC), PadNumber(c.rc, 2));
  for (size_t i = 0; i < c.stepStatuses.size(); ++i) {
    EXPECT_EQ(Step(taskKey, static_cast<int32_t>(i + 1), field::kStepStatus), c.stepStatuses[i])
        << "step " << i + 1;
  }
  // A step started by this tick is not asked for its status in the same tick, so there are two
  // requests even in CodeSelectsTheNextStep.
  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"STAT", "END "}));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(console.treeLoads, 1);
  EXPECT_THAT(Report(taskKey), HasSubstr("last lines"));
  const bool ended = c.status == "Complete";
  EXPECT_EQ(slots.JobSlotUsed(1), !ended);
  EXPECT_EQ(Task(taskKey, field::kJobIndex), ended ? "" : "1");
  EXPECT_EQ(Task(taskKey, field::kEnd), ended ? FormatTimestamp(clock.now) : "");
  EXPECT_EQ(LogText(), "");
}

// Code 0 ends the run before a successor is looked for: steps 2 and 3 stay "Pending" although
// 00-99 would admit 0. With code 5, step 2 (00-04) is marked "Skipped" and step 3 (05-09) starts.
// With code 7, step 2 (00-02) is skipped and no step is left, so the run completes with "07".
INSTANTIATE_TEST_SUITE_P(
    Codes, StepEndTest,
    ::testing::Values(StepEndCase{"ZeroEndsTheTaskAtOnce",
                                  {{"00", "99"}, {"00", "99"}, {"00", "99"}},
                                  0,
                                  "00",
                                  "Complete",
                                  {"Complete", "Pending", "Pending"}},
                      // JobRC "01" follows the step's 5, and step 3 is chosen against 5.
                      StepEndCase{"CodeSelectsTheNextStep",
                                  {{"01", "01"}, {"00", "04"}, {"05", "09"}},
                                  5,
                                  "05",
                                  "Running",
                                  {"Complete", "Skipped", "Running"}},
                      StepEndCase{
                          "LastStepCompletes", {{"00", "99"}}, 3, "03", "Complete", {"Complete"}},
                      // A later step with no window for the code: the run ends.
                      StepEndCase{"NoStepLeftCompletes",
                                  {{"00", "99"}, {"00", "02"}},
                                  7,
                                  "07",
                                  "Complete",
                                  {"Complete", "Skipped"}}),
    [](const ::testing::TestParamInfo<StepEndCase>& param) { return param.param.name; });

TEST_F(MonitorTickTest, RunningAndHeldStepsAreNotSaved) {
  const std::string taskKey = AddRunningTask(1, "Build", {{"00", "99"}});
  StepRuns();
  Tick();
  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"STAT"}));
  EXPECT_EQ(console.treeLoads, 1);

  // The hold is written straight into the row. No reply is queued for the second tick, since a
  // held task must not be asked at all: the count of requests stays at 1.
  lists.WIN(kTaskStore, taskKey, field::kStatus, "Running - Hold");
  Tick();
  EXPECT_THAT(runner.sent, SizeIs(1));
  EXPECT_EQ(console.treeLoads, 1);
  EXPECT_EQ(saves, 0);
}

// A runner late with its reply is asked again at the next tick; until then its step runs on
// as it stood.
TEST_F(MonitorTickTest, ALateReplyLeavesTheStepRunningForTheNextTick) {
  const std::string taskKey = AddRunningTask(1, "Build", {{"00", "99"}});
  // Usage is marked valid, so "DIAG" follows "STAT" and takes the second reply. The missing "DIAG"
  // at the next tick then shows that a late reply is not read for figures.
  StepRuns(1);
  StepRuns();  // the diagnostic's reply
  Tick();
  // Taken before the late reply, because CPU time and memory must stay exactly as the last good
  // reply left them.
  const std::string usage = Step(taskKey, 1, field::kSTCPU) + Step(taskKey, 1, field::kSSMem);
  RunnerReply late;
  late.late = true;
  runner.QueueReply(1, late);

  Tick();

  // Without figures there is no diagnostic either.
  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"STAT", "DIAG", "STAT"}));
  EXPECT_EQ(Task(taskKey, field::kStatus), "Running");
  EXPECT_EQ(Step(taskKey, 1, field::kStepStatus), "Running");
  EXPECT_EQ(Step(taskKey, 1, field::kSTCPU) + Step(taskKey, 1, field::kSSMem), usage);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(LogText(), "");
}

// A limit cancels the task; its cleanup step (window 99-99) then runs under the cleanup
// allowance, which with the default weights is over as soon as time passes, and is stopped.
TEST_F(MonitorTickTest, LimitCancelsThenStopsTheCleanupStep) {
  const std::string taskKey = AddRunningTask(1, "Build", {{"01", "01"}, {"01", "01"}, {"99", "99"}},
                                             {{field::kMaxRunTime, "60"}});
  // 61 seconds against a MaxRunTime of 60 puts the task just over its limit.
  clock.now = clock.now.AddSeconds(61);
  // The tick asks for the status before it cancels, so the running reply has to come before the
  // two replies of the kill.
  StepRuns();
  StepKilled();

  Tick();

  // The cancel sets the task code to 99. Step 2 (01-01) does not admit it and is skipped; step 3
  // (99-99) does and starts as the cleanup step, so the task is not complete yet.
  EXPECT_EQ(Task(taskKey, field::kStatus), "Running - Cancelling");
  EXPECT_EQ(Task(taskKey, field::kJobRC), "99");
  EXPECT_EQ(Step(taskKey, 1, field::kStepStatus), "Complete - Cancelled");
  EXPECT_EQ(Step(taskKey, 2, field::kStepStatus), "Skipped");
  EXPECT_EQ(Step(taskKey, 3, field::kStepStatus), "Running");
  EXPECT_THAT(Report(taskKey), HasSubstr("Task has exceeded maximum running time! ("));
  // No save yet, because the run goes on with its cleanup step; the one save comes when that step
  // is stopped and the run ends.
  EXPECT_EQ(saves, 0);

  // The clock has not moved since the cleanup step started, so this tick lets it run on. One
  // second later it is over its allowance.
  StepRuns();
  Tick();
  EXPECT_EQ(Task(taskKey, field::kStatus), "Running - Cancelling");

  clock.now = clock.now.AddSeconds(1);
  StepRuns();
  StepKilled();
  Tick();

  EXPECT_EQ(Task(taskKey, field::kStatus), "Complete - Cancelled");
  EXPECT_EQ(Step(taskKey, 3, field::kStepStatus), "Complete - Cancelled");
  EXPECT_THAT(Report(taskKey), HasSubstr("Cleanup step has exceeded maximum running time! ("));
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_EQ(saves, 1);
  // By tick: "STAT", "KILL", "END " for the limit; "STAT" for the cleanup step that may run on;
  // "STAT", "KILL", "END " again for its stop.
  EXPECT_EQ(SentCodes(),
            (std::vector<std::string>{"STAT", "KILL", "END ", "STAT", "STAT", "KILL", "END "}));
}

// The second window, 00-98, stops just short of 99, so the cancel finds no cleanup step. The run
// then ends in the same tick, which frees the slot and saves once.
TEST_F(MonitorTickTest, LimitCancelWithoutCleanupStepEndsTheRunAndSavesIt) {
  const std::string taskKey =
      AddRunningTask(1, "Build", {{"00", "98"}, {"00", "98"}}, {{field::kMaxRunTime, "60"}});
  clock.now = clock.now.AddSeconds(61);
  StepRuns();
  StepKilled();

  Tick();

  EXPECT_EQ(Task(taskKey, field::kStatus), "Complete - Cancelled");
  EXPECT_EQ(Step(taskKey, 2, field::kStepStatus), "Skipped");
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_EQ(saves, 1);
}

// After a cancel the task code is 99: a cleanup step's own code does not change it.
TEST_F(MonitorTickTest, CleanupStepEndsTheRunCancelledWithCodeNinetyNine) {
  const std::string taskKey = AddRunningTask(1, "Build", {{"01", "01"}, {"99", "99"}});
  // Queued before the cancel, which sends "KILL" and "END " itself, outside a tick.
  StepKilled();
  ASSERT_TRUE(control.CancelRunningTask(taskKey));
  ASSERT_EQ(Step(taskKey, 2, field::kStepStatus), "Running");
  // Drops whatever the cancel counted, so the 1 expected below is the tick's own save.
  saves = 0;
  StepEnds(3);

  Tick();

  EXPECT_EQ(Task(taskKey, field::kStatus), "Complete - Cancelled");
  EXPECT_EQ(Task(taskKey, field::kJobRC), "99");
  EXPECT_EQ(Step(taskKey, 2, field::kStepRC), "03");
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_EQ(saves, 1);
}

// "END " has been sent: whatever happens next, the run ends once.
TEST_F(MonitorTickTest, AStepWhoseSuccessorCannotBeChosenEndsTheRunOnce) {
  const std::string taskKey = AddRunningTask(1, "Build", {{"01", "01"}, {"01", "01"}});
  // Text in place of a number makes the choice of step 2 fail with "Type mismatch", when step 1
  // has already been told to end.
  lists.WIN(kStepStore, StepKey(taskKey, 2), field::kMinRC, "one");
  StepEnds(1, "last lines");

  Tick();

  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"STAT", "END "}));
  // The failed choice still closes the run: JobIndex, the slot and the report file are given back.
  // Step 2 stays "Pending", not "Skipped", since no verdict on its window was reached.
  EXPECT_EQ(Task(taskKey, field::kStatus), "Complete");
  EXPECT_EQ(Task(taskKey, field::kJobIndex), "");
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_FALSE(slots.ActiveReportFile(1).IsOpen());
  EXPECT_EQ(Step(taskKey, 1, field::kStepStatus), "Complete");
  EXPECT_EQ(Step(taskKey, 2, field::kStepStatus), "Pending");
  EXPECT_EQ(saves, 1);
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while choosing the next step (" + taskKey +
                                   ")!\nType mismatch"));
  // Kept to show that the next two ticks add nothing, as a second ending could write to the report
  // or count the units again. No replies are queued for those ticks, because a completed row is
  // not asked.
  const std::string report = Report(taskKey);
  const std::string units = Task(taskKey, field::kUnits);

  Tick();
  Tick();

  EXPECT_EQ(runner.sent.size(), 2u);
  EXPECT_EQ(Report(taskKey), report);
  EXPECT_EQ(Task(taskKey, field::kUnits), units);
  EXPECT_EQ(saves, 1);
}

// How a run ends and what must follow from it: a next run, the refusal text in the report, and the
// release of a dependant.
struct RunEndCase {
  std::string name;
  // "-1" and "True" mark a task that is to run again, "0" one that is not.
  std::string nizv;
  std::string maxRc;
  // The code of the last step that runs. In the cancelled cases that is the cleanup step, and the
  // task code is 99 whatever stands here.
  int32_t rc;
  bool cancelled;  // the run was cancelled and ended after its cleanup step
  bool requeued;
  bool notAgainText;
  bool dependantReleased;

  friend void PrintTo(const RunEndCase& c, std::ostream* out) { *out << c.name; }
};

class RunEndTest : public MonitorTickTest, public ::testing::WithParamInterface<RunEndCase> {};

TEST_P(RunEndTest, RepeatingTaskIsQueuedAgainAndDependantsReleased) {
  const RunEndCase& c = GetParam();
  // Window 99-99 admits step 2 after a cancel only. After code 1 or 5 it is skipped, so the run is
  // complete within the one tick.
  const std::string taskKey =
      AddRunningTask(1, "Build", {{"01", "01"}, {"99", "99"}},
                     {{field::kNIzv, c.nizv}, {field::kMaxRC, c.maxRc}, {field::kRepCancel, "0"}});
  test::WriteFileBytes(Task(taskKey, field::kRF) + "/Original Task File.k5f", "<TASK>\r\n");
  // Number 5 leaves 2 free for the next run of Build. The dependency is written "build" to show
  // that names match without regard to case; a release puts "$" in front and keeps the spelling.
  // SchedulerTick looks for that mark before it lets a waiting task go.
  const std::string dependant = AddQueuedTask(
      5, "Deploy", {{"00", "99"}}, {{field::kStatus, "Waiting"}, {field::kDependency, "build"}});
  if (c.cancelled) {
    StepKilled();
    ASSERT_TRUE(control.CancelRunningTask(taskKey));
    saves = 0;
  }
  StepEnds(c.rc);

  Tick();

  EXPECT_EQ(Task(taskKey, field::kStatus), c.cancelled ? "Complete - Cancelled" : "Complete");
  // Task 2 is the next run of Build.
  EXPECT_EQ(lists.ListItemExists(kTaskStore, TaskKey(2, "Build")), c.requeued);
  EXPECT_EQ(lists.taskStore().RowCount(), c.requeued ? 3 : 2);
  EXPECT_EQ(Occurrences(Report(taskKey), std::string(kNotAgain)), c.notAgainText ? 1u : 0u);
  EXPECT_EQ(Task(dependant, field::kDependency), c.dependantReleased ? "$build" : "build");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(LogText(), "");
}

// A dependant is released when the task code is at most MaxRC: 5 passes "05" but not "04", and a
// cancelled run's 99 passes "99" but not "98". A repeating task that ends with 0 is not queued
// again and gets the text instead. CancelledRepeating is queued again although its cleanup step
// returned 0, because the task code, 99, decides.
INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndTest,
    ::testing::Values(RunEndCase{"RepeatingWithZero", "-1", "04", 0, false, false, true, true},
                      RunEndCase{"RepeatingWithOne", "-1", "04", 1, false, true, false, true},
                      RunEndCase{"OnceWithOne", "0", "04", 1, false, false, false, true},
                      RunEndCase{"AboveMaxRc", "True", "04", 5, false, true, false, false},
                      RunEndCase{"AtMaxRc", "0", "05", 5, false, false, false, true},
                      RunEndCase{"CancelledRepeating", "-1", "98", 0, true, true, false, false},
                      RunEndCase{"CancelledWithMaxRcNinetyNine", "0", "99", 0, true, false, false,
                                 true}),
    [](const ::testing::TestParamInfo<RunEndCase>& param) { return param.param.name; });

struct RetentionCase {
  std::string name;
  std::string tiqh;
  std::string tiqm;
  std::string status;
  int64_t endSecondsAgo;  // < 0: no End
  bool removed;

  friend void PrintTo(const RetentionCase& c, std::ostream* out) { *out << c.name; }
};

class RetentionTest : public MonitorTickTest,
                      public ::testing::WithParamInterface<RetentionCase> {};

// Status and End are written directly, without a launch, so no slot or runner is involved and the
// outcome rests on the row's texts and the settings.
TEST_P(RetentionTest, FinishedTaskIsRemovedOnceItsRetentionHasPassed) {
  const RetentionCase& c = GetParam();
  Set(setting::kTIQH, c.tiqh);
  Set(setting::kTIQM, c.tiqm);
  const std::string taskKey = AddQueuedTask(1, "Build", {{"00", "99"}, {"00", "99"}});
  lists.WIN(kTaskStore, taskKey, field::kStatus, c.status);
  lists.WIN(kTaskStore, taskKey, field::kEnd,
            c.endSecondsAgo < 0 ? "" : FormatTimestamp(clock.now.AddSeconds(-c.endSecondsAgo)));

  Tick();

  EXPECT_EQ(lists.ListItemExists(kTaskStore, taskKey), !c.removed);
  // The step rows must go with their task, or they would stay behind without a parent. The removal
  // reloads the tree once but asks for no save.
  EXPECT_EQ(lists.stepStore().RowCount(), c.removed ? 0 : 2);
  EXPECT_EQ(console.treeLoads, c.removed ? 1 : 0);
  EXPECT_EQ(saves, 0);
  EXPECT_THAT(runner.sent, IsEmpty());
}

// tiqh "1" stands for 3600 seconds: an age of 3601 removes the row and 3599 keeps it. tiqm "30"
// stands for 1800 in the same way. With both at "0" the row goes after 1 second but not at 0, so
// the age must exceed the retention. A row without an End stays, and so does a "Waiting" one, even
// after 7200 seconds.
INSTANTIATE_TEST_SUITE_P(
    Retention, RetentionTest,
    ::testing::Values(RetentionCase{"HourPassed", "1", "0", "Complete", 3601, true},
                      RetentionCase{"HourNotPassed", "1", "0", "Complete", 3599, false},
                      RetentionCase{"MinutesPassed", "0", "30", "Complete - Cancelled", 1801, true},
                      RetentionCase{"MinutesNotPassed", "0", "30", "Complete", 1799, false},
                      RetentionCase{"NoneJustPast", "0", "0", "Complete - Unfinished", 1, true},
                      RetentionCase{"NoneAtEnd", "0", "0", "Complete", 0, false},
                      RetentionCase{"NoEnd", "0", "0", "Complete", -1, false},
                      RetentionCase{"Unfinished", "0", "0", "Waiting", 7200, false}),
    [](const ::testing::TestParamInfo<RetentionCase>& param) { return param.param.name; });

struct CadenceCase {
  std::string name;
  std::string diagC;
  uint8_t usageValid;
  int ticks;
  // Tick numbers counted from 1, as in the loop of the test.
  std::set<int> diagnosticTicks;
  std::set<int> infoFileTicks;

  friend void PrintTo(const CadenceCase& c, std::ostream* out) { *out << c.name; }
};

class CadenceTest : public MonitorTickTest, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(CadenceTest, DiagnosticAndInfoFileFollowTheInterval) {
  const CadenceCase& c = GetParam();
  Set(setting::kDiagC, c.diagC);
  const std::string taskKey = AddRunningTask(1, "Build", {{"00", "99"}});
  const std::string infoFile = Task(taskKey, field::kRF) + "/Info.v4i";
  // Every request gets the same answer, so the diagnostic takes one too.
  for (int reply = 0; reply < 2 * c.ticks; ++reply) StepRuns(c.usageValid);

  std::set<int> diagnostics;
  std::set<int> infoFiles;
  for (int tick = 1; tick <= c.ticks; ++tick) {
    // Removed before each tick, so that its presence afterwards proves this tick wrote it.
    // fs::remove accepts a file that is not there.
    fs::remove(infoFile);
    // Marks where this tick's requests begin, as runner.sent still holds those of earlier ticks.
    const size_t sentBefore = runner.sent.size();
    Tick();
    for (size_t i = sentBefore; i < runner.sent.size(); ++i) {
      if (runner.sent[i].code == runner::kCodeDiagnostic) diagnostics.insert(tick);
    }
    if (fs::exists(infoFile)) infoFiles.insert(tick);
  }

  EXPECT_EQ(diagnostics, c.diagnosticTicks);
  EXPECT_EQ(infoFiles, c.infoFileTicks);
  EXPECT_EQ(saves, 0);
}

// The cases fit a diagnostic every diagC / 5000 ticks, rounded down and at least 1: 9999 gives 1,
// 10000 gives 2, 30000 gives 6, and 4999 gives 0, which counts as 1. The info file follows its own
// rule: at 10000 it is still written at every tick, at 30000 just at ticks 6 and 12. Unlike the
// diagnostic, it does not need valid usage.
INSTANTIATE_TEST_SUITE_P(
    Intervals, CadenceTest,
    ::testing::Values(CadenceCase{"Default", "5000", 1, 3, {1, 2, 3}, {1, 2, 3}},
                      CadenceCase{"JustBelowTwo", "9999", 1, 3, {1, 2, 3}, {1, 2, 3}},
                      CadenceCase{"EverySecond", "10000", 1, 4, {2, 4}, {1, 2, 3, 4}},
                      CadenceCase{"BelowOne", "4999", 1, 3, {1, 2, 3}, {1, 2, 3}},
                      CadenceCase{"NoUsageNoDiagnostic", "5000", 0, 2, {}, {1, 2}},
                      CadenceCase{"EverySixth", "30000", 1, 12, {6, 12}, {6, 12}}),
    [](const ::testing::TestParamInfo<CadenceCase>& param) { return param.param.name; });

// The two rows fail in different parts of the tick, one on its End in the retention check and one
// on its MaxRC when its step has ended. Neither failure may keep the tick from reaching the other
// row.
TEST_F(MonitorTickTest, BadRowIsLoggedOnceAndTheOthersAreServed) {
  const std::string finished = AddQueuedTask(1, "Old", {{"00", "99"}});
  lists.WIN(kTaskStore, finished, field::kStatus, "Complete");
  lists.WIN(kTaskStore, finished, field::kEnd, "yesterday");
  // Its step has ended, but its MaxRC cannot be read: it is not told to end.
  const std::string running = AddRunningTask(2, "Build", {{"00", "99"}});
  lists.WIN(kTaskStore, running, field::kMaxRC, "x");
  const std::string finishedError =
      "Error occurred while checking tasks. (" + finished + ")\r\n\r\n";
  const std::string runningError = "Error occurred while checking tasks. (" + running + ")\r\n\r\n";

  for (int tick = 0; tick < 3; ++tick) {
    // Just the status reply is queued: MaxRC is read before "END " is sent, so a failed tick
    // leaves the step as it was and the next tick can try again.
    runner.QueueReply(1, test::ScriptedStepRunner::Reply(runner::kStateEnded, 0));
    Tick();
  }

  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"STAT", "STAT", "STAT"}));
  EXPECT_EQ(Task(running, field::kStatus), "Running");
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(Occurrences(LogText(), finishedError), 1u);
  EXPECT_EQ(Occurrences(LogText(), runningError), 1u);

  // Once MaxRC can be read, the same run ends normally, so the failed ticks have done it no harm.
  // The other row still fails at this tick but adds no second entry.
  lists.WIN(kTaskStore, running, field::kMaxRC, "04");
  StepEnds(0);
  Tick();
  EXPECT_EQ(Task(running, field::kStatus), "Complete");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Occurrences(LogText(), finishedError), 1u);
}

}  // namespace
}  // namespace k5
