/*
 * Checks what TaskLimits::CheckTaskLimits returns and logs for a running task whose usage, limits
 * or slot state a test has just changed. The fixture writes one class A task with one step into
 * the store, and small setters overwrite single fields, so that a test states just what differs
 * from an idle task. Check() then runs the limits against the same store, classes, slots, clock
 * and log, and the returned text is compared whole. A table takes the limits one at a time; later
 * tests cover order, cleanup, large sums, unreadable fields and missing rows.
 */
#include "engine/ticks/task_limits.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/dates/date_texts.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/count_format.h"
#include "core/text/pad_label.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

// Both ends carry a line break, so two messages joined together have an empty line between them.
std::string Framed(const std::string& message) { return "\r\n" + message + "\r\n"; }

std::string UnitsMessage(char classLetter, int32_t maxUnits) {
  return Framed(std::string("Task has exceeded maximum system units of class ") + classLetter +
                "!") +
         "\r\n" + PadLabel("Max System Units:") + FormatCount(maxUnits) + "\r\n";
}

// A running class A task in slot 1 at its first step, with no usage yet.
class TaskLimitsTest : public test::QueueFixture {
 public:
  // The base fixture's objects exist before limits is built from them. taskKey is declared after
  // limits, yet it is ready for the body, which runs once all members are initialised.
  TaskLimitsTest() : limits(lists, classes, slots, clock, log) {
    AddRunningTask(taskKey, "Backup");
  }

  // Takes the key as a parameter so that a test can add a second task beside taskKey; both then
  // name slot 1.
  void AddRunningTask(const std::string& key, const std::string& name) {
    AddTask(key, name,
            {{field::kStatus, "Running"},
             {field::kClass, "A"},
             {field::kJobIndex, "1"},
             {field::kCurStep, "0001"},
             {field::kMaxRunTime, "000000000"},
             {field::kPeakMem, "000000000"},
             {field::kTCPU, "0:00:00:00:000"},
             {field::kUnits, "000000000"},
             {field::kStart, ""}});
    AddStep(key, 1,
            {{field::kSPeakMem, "000000000"},
             {field::kSTCPU, "0:00:00:00:000"},
             {field::kSUnits, "000000000"}});
  }

  // Writes to taskKey's row whatever other tasks were added, so a second task's fields have to go
  // through lists.WIN with its own key.
  void Task(std::string_view key, const std::string& value) {
    lists.WIN(kTaskStore, taskKey, key, value);
  }
  void Step(std::string_view key, const std::string& value) {
    lists.WIN(kStepStore, stepKey, key, value);
  }
  // Fixes the start relative to the clock at the moment of the call; moving clock.now afterwards
  // lengthens the running time.
  void StartedSecondsAgo(int64_t seconds) {
    Task(field::kStart, FormatTimestamp(clock.now.AddSeconds(-seconds)));
  }
  // Index 0 is class A, the class AddRunningTask gives the task, so limits set here apply to it.
  QueueClass& ClassA() { return classes.Class(0); }
  std::string Check() { return limits.CheckTaskLimits(taskKey); }
  // Counts in one snapshot of the whole log, for all tasks together. Searching on from at + 1
  // steps off the match just found, without which the loop would not end.
  int LoggedErrors() const {
    const std::string text = LogText();
    int count = 0;
    for (size_t at = text.find("Error occurred while checking task limits (");
         at != std::string::npos;
         at = text.find("Error occurred while checking task limits (", at + 1)) {
      ++count;
    }
    return count;
  }

  TaskLimits limits;
  const std::string taskKey = TaskKey(42, "Backup");
  const std::string stepKey = StepKey(taskKey, 1);
};

struct LimitCase {
  std::string name;
  // Called from outside the class, which is why the fixture's helpers and members are public.
  std::function<void(TaskLimitsTest&)> arrange;
  // A function rather than a string, so the text is built while the test runs and not when the
  // table is.
  std::function<std::string()> expected;
};

std::vector<LimitCase> LimitCases() {
  return {
      {"within every limit", [](TaskLimitsTest&) {}, [] { return std::string(); }},
      {"task running time",
       [](TaskLimitsTest& t) {
         // 61 seconds against a limit of 60 is over. The message names the limit, 00:01:00, not
         // the time used.
         t.Task(field::kMaxRunTime, "000000060");
         t.StartedSecondsAgo(61);
       },
       [] { return Framed("Task has exceeded maximum running time! (0 Days 00:01:00)"); }},
      {"task running time reached, not passed",
       [](TaskLimitsTest& t) {
         t.Task(field::kMaxRunTime, "000000060");
         t.StartedSecondsAgo(60);
       },
       [] { return std::string(); }},
      {"class running time",
       [](TaskLimitsTest& t) {
         // 90,061 seconds are 86,400 + 3,600 + 60 + 1, hence "1 Day 01:01:01" with the singular
         // "Day".
         t.ClassA().ClassMaxRunTime = 90'061;
         t.StartedSecondsAgo(90'062);
       },
       [] { return Framed("Task has exceeded maximum class running time! (1 Day 01:01:01)"); }},
      {"no start, no running time",
       [](TaskLimitsTest& t) {
         // kStart is still empty from AddRunningTask, so even limits of one second find nothing to
         // measure.
         t.Task(field::kMaxRunTime, "000000001");
         t.ClassA().ClassMaxRunTime = 1;
       },
       [] { return std::string(); }},
      {"CPU time of task and step",
       [](TaskLimitsTest& t) {
         // The parts are added before milliseconds are dropped: 60.600 + 60.500 = 121.100 gives
         // 121, over 120. Dropping them first would give 60 + 60 = 120 and no message.
         t.ClassA().ClassMaxCpu = 120;
         t.Task(field::kTCPU, "0:00:01:00:600");
         t.Step(field::kSTCPU, "0:00:01:00:500");
       },
       [] { return Framed("Task has exceeded maximum CPU time! (0 Days 00:02:00)"); }},
      {"CPU time milliseconds do not count",
       [](TaskLimitsTest& t) {
         // 60.400 + 60.500 = 120.900 counts as 120 whole seconds, which is not over the limit.
         t.ClassA().ClassMaxCpu = 120;
         t.Task(field::kTCPU, "0:00:01:00:400");
         t.Step(field::kSTCPU, "0:00:01:00:500");
       },
       [] { return std::string(); }},
      {"peak memory of the step",
       [](TaskLimitsTest& t) {
         t.ClassA().ClassMaxMem = 1'200'000;
         t.Step(field::kSPeakMem, "001200001");
       },
       [] {
         return Framed("Task has exceeded maximum memory usage! (" + FormatCount(1'200'000) +
                       " KB)");
       }},
      {"peak memory of an earlier step",
       [](TaskLimitsTest& t) {
         // The current step's peak stays 0 here, so the message can come from the task row alone.
         t.ClassA().ClassMaxMem = 1'000;
         t.Task(field::kPeakMem, "000001001");
       },
       [] {
         return Framed("Task has exceeded maximum memory usage! (" + FormatCount(1'000) + " KB)");
       }},
      {"system units",
       [](TaskLimitsTest& t) {
         // Units are summed over task and step: 3,000 + 2,001 = 5,001, one over, though neither
         // part is over by itself.
         t.ClassA().ClassMaxUnits = 5'000;
         t.Task(field::kUnits, "000003000");
         t.Step(field::kSUnits, "000002001");
       },
       [] { return UnitsMessage('A', 5'000); }},
      {"system units reached, not passed",
       [](TaskLimitsTest& t) {
         t.ClassA().ClassMaxUnits = 5'000;
         t.Task(field::kUnits, "000003000");
         t.Step(field::kSUnits, "000002000");
       },
       [] { return std::string(); }},
      {"limits of 0 are none",
       [](TaskLimitsTest& t) {
         t.StartedSecondsAgo(1'000'000);
         t.Task(field::kTCPU, "9:00:00:00:000");
         t.Step(field::kSPeakMem, "999999999");
         t.Step(field::kSUnits, "999999999");
       },
       [] { return std::string(); }},
  };
}

// GoogleTest builds a new fixture object for each case, so a class limit set by one does not reach
// the next.
class EachLimitTest : public TaskLimitsTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(EachLimitTest, IsReportedAlone) {
  GetParam().arrange(*this);
  // Compares the whole text, so a second message from another limit fails the case too.
  EXPECT_EQ(Check(), GetParam().expected());
  EXPECT_EQ(LoggedErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, EachLimitTest, ::testing::ValuesIn(LimitCases()),
                         [](const ::testing::TestParamInfo<LimitCase>& param) {
                           // GoogleTest accepts no spaces or commas in a test name. Case names
                           // must therefore still differ once stripped to letters and digits.
                           std::string name;
                           for (const char c : param.param.name) {
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

TEST_F(TaskLimitsTest, SeveralLimitsComeInOrderAndRepeatUntilActedOn) {
  Task(field::kMaxRunTime, "000000060");
  StartedSecondsAgo(7'200);
  ClassA().ClassMaxRunTime = 3'600;
  ClassA().ClassMaxCpu = 10;
  ClassA().ClassMaxMem = 500;
  ClassA().ClassMaxUnits = 700;
  Step(field::kSTCPU, "0:00:00:11:000");
  Step(field::kSPeakMem, "000000501");
  Step(field::kSUnits, "000000701");

  const std::string expected =
      Framed("Task has exceeded maximum running time! (0 Days 00:01:00)") +
      Framed("Task has exceeded maximum class running time! (0 Days 01:00:00)") +
      Framed("Task has exceeded maximum CPU time! (0 Days 00:00:10)") +
      Framed("Task has exceeded maximum memory usage! (" + FormatCount(500) + " KB)") +
      UnitsMessage('A', 700);
  EXPECT_EQ(Check(), expected);
  // The task has now run two seconds longer, but the messages quote limits, so the text stays the
  // same.
  clock.now = clock.now.AddSeconds(2);
  EXPECT_EQ(Check(), expected);
}

TEST_F(TaskLimitsTest, OtherClassesAllowOneSecondOfCpuByDefault) {
  Task(field::kClass, "b");
  // 1.999 seconds count as 1 and stay within the limit; 2.000 count as 2 and pass it.
  Step(field::kSTCPU, "0:00:00:01:999");
  EXPECT_EQ(Check(), "");
  Step(field::kSTCPU, "0:00:00:02:000");
  EXPECT_EQ(Check(), Framed("Task has exceeded maximum CPU time! (0 Days 00:00:01)"));
}

TEST_F(TaskLimitsTest, CancellingTaskIsHeldToItsCleanupAllowanceOnly) {
  // The cleanup messages quote these two values, 2.5 shown as 2 and 30 as seconds, and not the
  // CleanupUnits of 100 that the sum is held to.
  classes.SetPonder(3, 2.5);
  classes.SetPonder(4, 30);
  JobInfoRecord& info = slots.JobInfo(1);
  info.Cancelling = true;
  info.CleanupUnits = 100;
  info.CleanupDeadline = clock.now;
  // Over every task and class limit too; none of them counts while cleanup runs.
  Task(field::kMaxRunTime, "000000001");
  StartedSecondsAgo(100);
  ClassA().ClassMaxUnits = 1;
  // 60 + 40 = 100 meets CleanupUnits exactly; the 41 set below makes it 101.
  Task(field::kUnits, "000000060");
  Step(field::kSUnits, "000000040");
  EXPECT_EQ(Check(), "") << "at the allowance and the deadline, not past them";

  Step(field::kSUnits, "000000041");
  clock.now = clock.now.AddSeconds(1);
  EXPECT_EQ(Check(),
            Framed("Cleanup step has exceeded maximum system units! (" + FormatCount(2) + ")") +
                Framed("Cleanup step has exceeded maximum running time! (30 seconds)"));
}

TEST_F(TaskLimitsTest, UnitSumsPastThirtyTwoBitsStillCount) {
  ClassA().ClassMaxUnits = 2'147'483'647;
  // The sum is 2,147,484,000, which is 353 over the limit. In 32 signed bits it would wrap to a
  // negative number and pass as within it.
  Task(field::kUnits, "2147483000");
  Step(field::kSUnits, "000001000");
  EXPECT_EQ(Check(), UnitsMessage('A', 2'147'483'647));

  slots.JobInfo(1).Cancelling = true;
  slots.JobInfo(1).CleanupUnits = 2'147'483'647;
  // The deadline is reached but not passed, so just the units message is due.
  slots.JobInfo(1).CleanupDeadline = clock.now;
  EXPECT_EQ(Check(), Framed("Cleanup step has exceeded maximum system units! (0)"));
  EXPECT_EQ(LoggedErrors(), 0);
}

TEST_F(TaskLimitsTest, ABrokenFieldCostsOnlyItsOwnTestAndIsLoggedOncePerTask) {
  Task(field::kMaxRunTime, "000000060");
  StartedSecondsAgo(61);
  ClassA().ClassMaxMem = 500;
  ClassA().ClassMaxUnits = 700;
  // The memory field cannot be read as a number. The running time and units messages still come,
  // and the second Check() adds no further log entry.
  Step(field::kSPeakMem, "much");
  Step(field::kSUnits, "000000701");
  const std::string expected =
      Framed("Task has exceeded maximum running time! (0 Days 00:01:00)") + UnitsMessage('A', 700);
  EXPECT_EQ(Check(), expected);
  EXPECT_EQ(Check(), expected);
  EXPECT_EQ(LoggedErrors(), 1);
  EXPECT_NE(
      LogText().find("Error occurred while checking task limits (" + taskKey + ")\nType mismatch"),
      std::string::npos);

  // A second task with an unreadable start gets a log entry of its own, although the first has
  // already logged one.
  const std::string otherKey = TaskKey(43, "Other");
  AddRunningTask(otherKey, "Other");
  lists.WIN(kTaskStore, otherKey, field::kStart, "yesterday");
  lists.WIN(kTaskStore, otherKey, field::kMaxRunTime, "000000060");
  EXPECT_EQ(limits.CheckTaskLimits(otherKey), "");
  EXPECT_EQ(LoggedErrors(), 2);
}

TEST_F(TaskLimitsTest, WithoutItsSlotOrStepNoTestIsMade) {
  // 100 seconds against a limit of 1 would be reported, so an empty result shows that the test was
  // not made.
  Task(field::kMaxRunTime, "000000001");
  StartedSecondsAgo(100);
  Task(field::kCurStep, "0002");
  EXPECT_EQ(Check(), "") << "no row for the current step";
  EXPECT_EQ(LoggedErrors(), 0);

  Task(field::kCurStep, "0001");
  // Three slot texts that do not lead to the task's slot: empty, not a number, and another slot's
  // number. Together they add one log entry.
  for (const std::string jobIndex : {"", "x", "2"}) {
    SCOPED_TRACE(jobIndex);
    Task(field::kJobIndex, jobIndex);
    EXPECT_EQ(Check(), "");
  }
  EXPECT_EQ(LoggedErrors(), 1);
}

}  // namespace
}  // namespace k5
