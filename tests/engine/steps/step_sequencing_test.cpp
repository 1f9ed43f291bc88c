/*
 * Checks how StartNextStep walks a task's steps: it marks as skipped those whose flag is not "Yes"
 * or whose return code window misses JobRC, launches the first that fits, and completes a new run
 * in which none does. The fixture puts one runnable task with a real run folder into the store. A
 * test adds steps, calls StartNextStep with the new-run flag and slot 1, and reads the outcome
 * back from store fields, report files, recorded launches and control calls. Nothing ends a
 * launched step here, so a test that needs a finished one writes its status and return code
 * itself. NextExecutableStep and CpuPriorityText are checked by tables at the end.
 */
#include "engine/steps/step_sequencing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/dates/date_texts.h"
#include "core/folders/run_folders.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "core/text/pad_label.h"
#include "engine/steps/cpu_priority_text.h"
#include "engine/steps/engine_context.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/recording_step_control.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_step_runner.h"

namespace k5 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Call = test::RecordingStepControl::Call;

// Fails the test unless every marker is found in the text after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& markers) {
  // The search resumes just past the last match, so a marker listed twice must occur twice. A
  // missing marker leaves this helper at once, and the markers after it are not looked for; the
  // calling test still goes on.
  size_t from = 0;
  for (const std::string& marker : markers) {
    const size_t at = text.find(marker, from);
    ASSERT_NE(at, std::string::npos) << "missing in order: " << marker;
    from = at + marker.size();
  }
}

// The closing line break makes the match exact: "Complete" does not match a line that reads
// "Complete - Cancelled".
std::string TaskStatusLine(std::string_view status) {
  return PadLabel("Task Status:") + std::string(status) + "\r\n";
}
std::string StepStatusLine(int32_t step, std::string_view status) {
  return PadLabel("Step " + std::to_string(step) + " Status:") + std::string(status) + "\r\n";
}

// A ready task whose run folder intake made; its steps come with each test.
class StepSequencingTest : public test::EngineFixture {
 protected:
  // Members are initialised before this body runs, so taskKey is ready although it is declared
  // last. EXPECT is used because ASSERT returns from its function, which a constructor cannot do
  // that way.
  StepSequencingTest() {
    AddRunnableTask(taskKey, "Backup");
    EXPECT_TRUE(EnsureTaskFolders(context, paths, taskKey));
  }

  // Hides the base method of the same name and fills in the task's key. The qualified call is
  // needed: unqualified, the name would find this one-argument method and not compile.
  void AddSteps(const std::vector<test::StepSpec>& specs) {
    EngineFixture::AddSteps(taskKey, specs);
  }

  // Reads the store afresh on each call, so an assertion sees what the code under test wrote last.
  std::string Task(std::string_view field) const { return lists.GFL(kTaskStore, taskKey, field); }
  std::string Step(int32_t step, std::string_view field) const {
    return lists.GFL(kStepStore, StepKey(taskKey, step), field);
  }
  // The path comes from the task's run folder field at the time of the call. While a run lasts its
  // blocks are in Active-Report.txt, which the next helper reads; the tests of ended runs look
  // here.
  std::string Report() const { return test::ReadFileBytes(Task(field::kRF) + "/Report.txt"); }
  std::string ActiveReport() const {
    return test::ReadFileBytes(Task(field::kRF) + "/Active-Report.txt");
  }

  const std::string taskKey = TaskKey(42, "Backup");
};

TEST_F(StepSequencingTest, RunWithNoExecutableStepIsReportedAndCompleted) {
  // Each step gives the low and high end of its return code window and its execute flag. The
  // window 00 to 99 takes in the task's JobRC, so the flag alone causes the skips: "no" and an
  // empty flag count as "No" does.
  AddSteps({{"00", "99", "No"}, {"00", "99", "no"}, {"00", "99", ""}});

  // The result tells whether a step was started, so a run that completes properly without one
  // still gives false.
  EXPECT_FALSE(StartNextStep(engine, true, taskKey, 1));

  EXPECT_THAT(runner.launches, IsEmpty());
  for (const int32_t step : {1, 2, 3}) EXPECT_EQ(Step(step, field::kStepStatus), "Skipped");
  // The current step moves along with the skips and stays on the last one passed, here 3 of 3, as
  // four digits.
  EXPECT_EQ(Task(field::kCurStep), "0003");
  EXPECT_EQ(Task(field::kStatus), "Complete");
  EXPECT_EQ(Task(field::kEnd), FormatTimestamp(clock.now));
  ExpectInOrder(Report(),
                {TaskStatusLine("Waiting"), TaskStatusLine("Running"), StepStatusLine(1, "Skipped"),
                 StepStatusLine(2, "Skipped"), StepStatusLine(3, "Skipped"),
                 "\r\nThere were no steps to execute.\r\n", TaskStatusLine("Complete")});
  // The finished run gives its slot back by itself, without a cancel through the control.
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_THAT(control.calls, IsEmpty());
  EXPECT_EQ(LogText(), "");
}

TEST_F(StepSequencingTest, RunOfNoStepsIsCompletedWithoutSkippedBlocks) {
  EXPECT_FALSE(StartNextStep(engine, true, taskKey, 1));

  // With no steps added there is nothing to pass, so the current step stays at zero and the run
  // completes all the same.
  EXPECT_EQ(Task(field::kCurStep), "0000");
  EXPECT_EQ(Task(field::kStatus), "Complete");
  const std::string report = Report();
  ExpectInOrder(report, {TaskStatusLine("Running"), "\r\nThere were no steps to execute.\r\n",
                         TaskStatusLine("Complete")});
  EXPECT_THAT(report, Not(HasSubstr("Skipped")));
}

// One way for a step-less run to end. The dependant is released when jobRc does not exceed maxRc.
// With nizv "-1" the task is queued again unless jobRc is 0, and in that case the report says why
// it is not.
struct NoStepRunCase {
  std::string name;
  std::string jobRc;
  std::string maxRc;
  std::string nizv;
  bool dependantReleased;
  bool requeued;
  bool notAgainText;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
  // instead of its raw bytes.
  friend void PrintTo(const NoStepRunCase& c, std::ostream* out) { *out << c.name; }
};

class NoStepRunTest : public StepSequencingTest,
                      public ::testing::WithParamInterface<NoStepRunCase> {};

// A run that ends before any step ran ends as every other run does.
TEST_P(NoStepRunTest, EndsAsAFinishedRunDoes) {
  const NoStepRunCase& c = GetParam();
  AddSteps({{"00", "99", "No"}});
  lists.WIN(kTaskStore, taskKey, field::kJobRC, c.jobRc);
  lists.WIN(kTaskStore, taskKey, field::kMaxRC, c.maxRc);
  lists.WIN(kTaskStore, taskKey, field::kNIzv, c.nizv);
  // The repeat text is the same in each case, so what differs between the cases comes from the two
  // return codes and kNIzv.
  lists.WIN(kTaskStore, taskKey, field::kRepeat, "0000" + std::string(38, ' ') + "0100ED");
  test::WriteFileBytes(Task(field::kRF) + "/Original Task File.k5f", "<TASK>\r\n");
  const std::string dependant = TaskKey(50, "Deploy");
  // The dependency is written in lower case while the task is named "Backup", so the match must
  // ignore case. A release keeps the name and puts "$" before it.
  AddTask(dependant, "Deploy", {{field::kStatus, "Waiting"}, {field::kDependency, "backup"}});
  // With 42 as the last number given out, a requeued run gets 43, the key looked up below.
  counter.SetLastJobNumber(42);

  EXPECT_FALSE(StartNextStep(engine, true, taskKey, 1));

  EXPECT_EQ(Task(field::kStatus), "Complete");
  EXPECT_EQ(lists.GFL(kTaskStore, dependant, field::kDependency),
            c.dependantReleased ? "$backup" : "backup");
  // Task 43 is the next run of Backup.
  EXPECT_EQ(lists.ListItemExists(kTaskStore, TaskKey(43, "Backup")), c.requeued);
  const std::string notAgain = "\r\nTask will not be executed again because Task RC = 0.\r\n";
  // Comparing two booleans checks both ways: the text must be there when expected and absent
  // otherwise.
  EXPECT_EQ(Report().find(notAgain) != std::string::npos, c.notAgainText);
  ExpectInOrder(Report(), {"\r\nThere were no steps to execute.\r\n", TaskStatusLine("Complete")});
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_EQ(LogText(), "");
}

// The names of the run folder's entries as they were written, closed or moved into place, in
// the order the system saw it.
class FolderWrites final {
 public:
  // The watch starts here, so the folder must already exist and the object must be made before the
  // writes it is to see. Without IN_NONBLOCK the last read in Names would wait forever for another
  // event.
  explicit FolderWrites(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY);
  }
  ~FolderWrites() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  FolderWrites(const FolderWrites&) = delete;
  FolderWrites& operator=(const FolderWrites&) = delete;

  // Empties the event queue, so a second call returns just what happened since the first. A file
  // appears once per reported event, hence often several times.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The buffer is read in place as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buffer[8192];
    ssize_t got = 0;
    // A read hands over whole events, so none is split between two rounds. Once the queue is empty
    // it returns -1, which ends the loop.
    while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // An event about the watched folder itself carries no name. The length includes the
        // padding after the name, so it serves to step to the next record and not as the length of
        // the string.
        if (event->len > 0) names.emplace_back(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// A client that finds the run's end in the info file finds the whole report: the info file is
// written after the report's last block.
TEST_F(StepSequencingTest, TheInfoFileShowsTheEndOnlyOnceTheReportIsWhole) {
  AddSteps({{"00", "99", "No"}});
  const FolderWrites writes(Task(field::kRF));

  EXPECT_FALSE(StartNextStep(engine, true, taskKey, 1));

  const std::vector<std::string> names = writes.Names();
  // Searching backwards finds the last write of the report. Names are compared whole, so
  // "Active-Report.txt" does not count.
  const auto lastReport = std::find(names.rbegin(), names.rend(), "Report.txt");
  const auto firstInfo = std::find(names.begin(), names.end(), "Info.v4i");
  // Both names must be present before the positions are compared, or the arithmetic below would
  // work with end iterators.
  ASSERT_NE(lastReport, names.rend());
  ASSERT_NE(firstInfo, names.end());
  // The right side turns the reverse position into a forward index. For Report, Report, Info the
  // last report is 1 from the back, so 3 - 1 - 1 = 1, and the info file's index 2 is greater.
  EXPECT_GT(firstInfo - names.begin(), names.rend() - lastReport - 1)
      << ::testing::PrintToString(names);
  EXPECT_THAT(test::ReadFileBytes(Task(field::kRF) + "/Info.v4i"), HasSubstr("Complete"));
}

// Code 01 is within 04, so the dependant is released, and with "-1" the task is queued again. Code
// 00 releases it too but ends the repetition. Code 05 is above 04, so the dependant keeps waiting
// while the repetition goes on.
INSTANTIATE_TEST_SUITE_P(
    Ends, NoStepRunTest,
    ::testing::Values(NoStepRunCase{"Once", "01", "04", "0", true, false, false},
                      NoStepRunCase{"RepeatingWithOne", "01", "04", "-1", true, true, false},
                      NoStepRunCase{"RepeatingWithZero", "00", "04", "-1", true, false, true},
                      NoStepRunCase{"RepeatingAboveMaxRc", "05", "04", "-1", false, true, false}),
    [](const ::testing::TestParamInfo<NoStepRunCase>& param) { return param.param.name; });

struct WindowCase {
  std::string name;
  std::string jobRcAfterStep1;
  bool step2Runs;

  friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }
};

class ReturnCodeWindowTest : public StepSequencingTest,
                             public ::testing::WithParamInterface<WindowCase> {};

// Step 1 runs while JobRC is 1; step 2 is a cleanup step that runs only after a cancel set 99.
TEST_P(ReturnCodeWindowTest, WindowsChooseTheSteps) {
  const WindowCase& c = GetParam();
  // Each window holds a single code. After step 1 a JobRC of 1 lies below 99 and skips step 2,
  // while 99 falls into its window.
  AddSteps({{"01", "01", "Yes"}, {"99", "99", "Yes"}});

  ASSERT_TRUE(StartNextStep(engine, true, taskKey, 1));
  ASSERT_EQ(runner.launches.size(), 1u);
  EXPECT_EQ(runner.launches[0].record.stepNumber, 1);

  // The monitor ends step 1 and copies its return code, or a cancel sets 99.
  lists.WIN(kStepStore, StepKey(taskKey, 1), field::kStepStatus, "Complete");
  lists.WIN(kTaskStore, taskKey, field::kJobRC, c.jobRcAfterStep1);

  // The false flag continues the run in its slot instead of opening a new one.
  EXPECT_EQ(StartNextStep(engine, false, taskKey, 1), c.step2Runs);

  EXPECT_EQ(Task(field::kCurStep), "0002");
  // Even when the last step was skipped the task stays "Running": once a step has run, ending the
  // run is not done by this call, unlike in a new run without executable steps.
  EXPECT_EQ(Task(field::kStatus), "Running");
  EXPECT_THAT(control.calls, IsEmpty());
  if (c.step2Runs) {
    ASSERT_EQ(runner.launches.size(), 2u);
    EXPECT_EQ(runner.launches[1].record.stepNumber, 2);
    EXPECT_EQ(Step(2, field::kStepStatus), "Running");
  } else {
    EXPECT_EQ(runner.launches.size(), 1u);
    EXPECT_EQ(Step(2, field::kStepStatus), "Skipped");
    // While the run lasts its blocks go to the active report.
    ExpectInOrder(ActiveReport(), {StepStatusLine(1, "Running"), StepStatusLine(2, "Skipped")});
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, ReturnCodeWindowTest,
                         ::testing::Values(WindowCase{"JobRcStaysOne", "01", false},
                                           WindowCase{"CancelSetNinetyNine", "99", true}),
                         [](const ::testing::TestParamInfo<WindowCase>& param) {
                           return param.param.name;
                         });

TEST_F(StepSequencingTest, SkippedStepsOfANewRunGoToTheReportFileBeforeTheFirstStep) {
  // Step 1 is skipped for its flag and step 2 because JobRC 1 lies below its window of 5 to 9, so
  // one call passes both and launches step 3.
  AddSteps({{"00", "99", "No"}, {"05", "09", "Yes"}, {"00", "99", "Yes"}});

  ASSERT_TRUE(StartNextStep(engine, true, taskKey, 1));

  ASSERT_EQ(runner.launches.size(), 1u);
  EXPECT_EQ(runner.launches[0].record.stepNumber, 3);
  EXPECT_EQ(Step(1, field::kStepStatus), "Skipped");
  EXPECT_EQ(Step(2, field::kStepStatus), "Skipped");
  EXPECT_EQ(Step(3, field::kStepStatus), "Running");
  EXPECT_EQ(Task(field::kCurStep), "0003");
  ExpectInOrder(ActiveReport(), {TaskStatusLine("Running"), StepStatusLine(1, "Skipped"),
                                 StepStatusLine(2, "Skipped"), StepStatusLine(3, "Running")});
}

TEST_F(StepSequencingTest, FirstStepThatFailsToStartCancelsTheTask) {
  AddSteps({{"00", "99", "Yes"}, {"00", "99", "Yes"}});
  runner.launchSucceeds = false;

  EXPECT_FALSE(StartNextStep(engine, true, taskKey, 1));

  // A failed first launch is handed to the control as a cancel, and the step is back at "Pending"
  // rather than left "Running" or passed over as "Skipped".
  EXPECT_THAT(control.calls, ElementsAre(Call{"Kill", taskKey}));
  EXPECT_EQ(refresh.refreshes, 1);
  // The cancel finds a queued task: no slot, no JobIndex.
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_EQ(Task(field::kJobIndex), "");
  EXPECT_EQ(Step(1, field::kStepStatus), "Pending");
}

TEST_F(StepSequencingTest, LaterStepThatFailsToStartIsLeftToTheCaller) {
  AddSteps({{"00", "99", "Yes"}, {"00", "99", "Yes"}});
  ASSERT_TRUE(StartNextStep(engine, true, taskKey, 1));
  runner.launchSucceeds = false;

  // False here means a failed launch, while in the window test it means no step fitted. The step's
  // status tells them apart: "Pending" against "Skipped".
  EXPECT_FALSE(StartNextStep(engine, false, taskKey, 1));

  EXPECT_THAT(control.calls, IsEmpty());
  EXPECT_EQ(Step(2, field::kStepStatus), "Pending");
  EXPECT_EQ(Task(field::kStatus), "Running");
}

TEST_F(StepSequencingTest, FieldThatIsNoNumberReachesTheCaller) {
  AddSteps({{"00", "99", "Yes"}});
  // Breaks one number field at a time and restores it before the next round, so each exception can
  // be traced to a single field.
  for (const auto& [list, key, fieldKey] :
       {std::tuple{kTaskStore, taskKey, field::kCurStep},
        std::tuple{kTaskStore, taskKey, field::kJobRC},
        std::tuple{kStepStore, StepKey(taskKey, 1), field::kMinRC}}) {
    SCOPED_TRACE(fieldKey);
    const std::string kept = lists.GFL(list, key, fieldKey);
    // An unchanged report after the exception shows that the numbers must be read before the first
    // block is written. Writing first would add a block on each failed try.
    const std::string reportBefore = Report();
    lists.WIN(list, key, fieldKey, "x1");
    EXPECT_THROW(StartNextStep(engine, true, taskKey, 1), AppError);
    // The tick meets the row again every 2 s: nothing may pile up in its report.
    EXPECT_EQ(Report(), reportBefore);
    lists.WIN(list, key, fieldKey, kept);
  }
  EXPECT_THAT(runner.launches, IsEmpty());
}

TEST_F(StepSequencingTest, NextExecutableStepIsTheFirstExactYes) {
  AddSteps({{"00", "99", "No"}, {"00", "99", "yes"}, {"00", "99", "Yes"}, {"00", "99", "Yes "}});
  struct Case {
    int32_t from;
    int32_t found;
  };
  // The search includes the step it starts from, so 3 finds 3. From 4 it meets just "Yes " with a
  // trailing blank, and 5 is past the last step. Steps count from 1, which leaves 0 free to mean
  // none.
  for (const Case& c : std::vector<Case>{{1, 3}, {3, 3}, {4, 0}, {5, 0}}) {
    EXPECT_EQ(NextExecutableStep(lists, taskKey, c.from), c.found) << "from " << c.from;
  }
  // An unreadable step count or an unknown task also gives 0, where StartNextStep throws on a
  // field that is no number.
  lists.WIN(kTaskStore, taskKey, field::kAllSteps, "many");
  EXPECT_EQ(NextExecutableStep(lists, taskKey, 1), 0);
  EXPECT_EQ(NextExecutableStep(lists, TaskKey(7, "Nothing"), 1), 0);
}

TEST(CpuPriorityTextTest, NamesTheFirstDigitAndKeepsTheSecond) {
  struct Case {
    uint8_t code;
    std::string text;
  };
  // The code is taken as decimal text of at least two digits: 6 reads as 06 and gives "Low 6". A
  // third digit is dropped, so 123 gives "BelowNormal 2" and 255 "Normal 5". First digits 6 and 9
  // have no name and give an empty text.
  const std::vector<Case> cases = {
      {22, "Normal 2"},      {40, "High 0"},     {6, "Low 6"}, {0, "Low 0"}, {13, "BelowNormal 3"},
      {31, "AboveNormal 1"}, {59, "RealTime 9"}, {60, ""},     {99, ""},     {123, "BelowNormal 2"},
      {255, "Normal 5"},
  };
  // Without the conversion to int the stream would print the code as a character.
  for (const Case& c : cases) EXPECT_EQ(CpuPriorityText(c.code), c.text) << int{c.code};
}

}  // namespace
}  // namespace k5
