/*
 * Checks how UpdateStepUsage turns a reply's CPU, I/O and memory figures into the text fields of a
 * step and its task. Each reply replaces the step's CPU time and I/O, raises the peaks, adds to
 * the memory charge and works out the step's units anew from the weighted sum. A final reply also
 * adds the step's CPU time, I/O and units to the task's totals. CPU times that do not convert stop
 * the update before anything is written, while a broken stored field holds back just the values
 * that depend on it.
 */
#include "engine/steps/usage_accounting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/classes/class_table.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

// 10,000 ticks to a millisecond make one tick 100 nanoseconds.
constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kTicksPerSecond = 1'000 * kTicksPerMs;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

// A task with its first step, every usage field as the intake leaves it.
class UsageAccountingTest : public test::QueueFixture {
 protected:
  UsageAccountingTest() {
    AddTask(taskKey, "Backup",
            {
                {field::kPeakMem, "000000000"},
                {field::kIO, "00000000000000"},
                {field::kTCPU, "0:00:00:00:000"},
                {field::kUnits, "000000000"},
            });
    AddStep(taskKey, 1,
            {
                {field::kSPeakMem, "000000000"},
                {field::kSSMem, "0"},
                {field::kSIO, "00000000000000"},
                {field::kSTCPU, "0:00:00:00:000"},
                {field::kSUnits, "000000000"},
            });
  }

  // Task and Step each come in two forms: with a value they write the field, without one they read
  // it.
  void Task(std::string_view key, const std::string& value) {
    lists.WIN(kTaskStore, taskKey, key, value);
  }
  void Step(std::string_view key, const std::string& value) {
    lists.WIN(kStepStore, stepKey, key, value);
  }
  std::string Task(std::string_view key) const { return lists.GFL(kTaskStore, taskKey, key); }
  std::string Step(std::string_view key) const { return lists.GFL(kStepStore, stepKey, key); }

  // The braces in the tests give two CPU times, which are added together, then I/O and memory.
  // Replies are not final unless a test says so.
  bool Update(const StepUsageFigures& usage, bool final = false) {
    return UpdateStepUsage(lists, classes, taskKey, 1, final, usage);
  }

  const std::string taskKey = TaskKey(42, "Backup");
  const std::string stepKey = StepKey(taskKey, 1);
};

TEST_F(UsageAccountingTest, ReplyUpdatesTheStepAndTheTaskPeakOnly) {
  // Kernel time 1 day 02:03:04.567 and user time 1.5 s; the sub-millisecond rest drops.
  const int64_t kernel =
      kTicksPerDay + (2 * 3600 + 3 * 60 + 4) * kTicksPerSecond + 567 * kTicksPerMs + 9'999;
  const int64_t user = 1'500 * kTicksPerMs;
  ASSERT_TRUE(Update({kernel, user, 1'234, 2'048}));

  // The text reads days, hours, minutes, seconds and milliseconds. 4.567 s and 1.5 s make 6.067 s,
  // and the 9,999 odd ticks fall one short of a further millisecond.
  EXPECT_EQ(Step(field::kSTCPU), "1:02:03:06:067");
  EXPECT_EQ(Step(field::kSIO), "00000000001234");
  EXPECT_EQ(Step(field::kSPeakMem), "000002048");
  EXPECT_EQ(Step(field::kSSMem), "2048");
  // 93786 whole CPU seconds + 1234 I/O + 2048 memory, all weights 1.
  EXPECT_EQ(Step(field::kSUnits), "000097068");
  EXPECT_EQ(Task(field::kPeakMem), "000002048");
  // Not final: the task's totals wait for the end of the step.
  EXPECT_EQ(Task(field::kTCPU), "0:00:00:00:000");
  EXPECT_EQ(Task(field::kIO), "00000000000000");
  EXPECT_EQ(Task(field::kUnits), "000000000");
}

TEST_F(UsageAccountingTest, EachWeightMeetsItsOwnFigure) {
  // Index 0 weighs CPU seconds, 1 memory and 2 I/O. Three different weights make any mix-up change
  // the sum.
  classes.SetPonder(0, 2);
  classes.SetPonder(1, 3);
  classes.SetPonder(2, 5);
  ASSERT_TRUE(Update({10 * kTicksPerSecond, 0, 7, 100}));
  // The memory charge is stored already weighted, 100 × 3, and must not be multiplied again when
  // the units are summed.
  EXPECT_EQ(Step(field::kSSMem), "300");
  EXPECT_EQ(Step(field::kSUnits), "000000355");  // 10 × 2 + 7 × 5 + 100 × 3
}

TEST_F(UsageAccountingTest, CpuTimeIsReplacedAndPeaksOnlyGrow) {
  Task(field::kPeakMem, "000005000");
  ASSERT_TRUE(Update({5 * kTicksPerSecond, 0, 10, 4'000}));
  // This reply's 3 s and 1 s replace the earlier 5 s instead of adding to them. Its memory of
  // 1,000 is below the step's peak of 4,000, which stays.
  ASSERT_TRUE(Update({3 * kTicksPerSecond, kTicksPerSecond, 20, 1'000}));
  EXPECT_EQ(Step(field::kSTCPU), "0:00:00:04:000");
  EXPECT_EQ(Step(field::kSIO), "00000000000020");
  EXPECT_EQ(Step(field::kSPeakMem), "000004000");
  EXPECT_EQ(Task(field::kPeakMem), "000005000");

  // 6,000 is above both the step's 4,000 and the task's 5,000, so both peaks rise.
  ASSERT_TRUE(Update({0, 0, 20, 6'000}));
  EXPECT_EQ(Step(field::kSPeakMem), "000006000");
  EXPECT_EQ(Task(field::kPeakMem), "000006000");
}

TEST_F(UsageAccountingTest, MemoryIsChargedAtEveryReply) {
  for (int reply = 0; reply < 5; ++reply) ASSERT_TRUE(Update({0, 0, 0, 10'000}));
  // Five replies of 10,000 add up, although the peak would still be 10,000. The units follow the
  // sum and not the last reply.
  EXPECT_EQ(Step(field::kSSMem), "50000");
  EXPECT_EQ(Step(field::kSUnits), "000050000");
}

TEST_F(UsageAccountingTest, FinalReplyAddsTheStepToTheTask) {
  Task(field::kTCPU, "0:23:59:59:900");
  Task(field::kIO, "00000000000100");
  Task(field::kUnits, "000001000");
  Step(field::kSSMem, "40");
  // 200 ms carries the task's 23:59:59.900 over into the next day. The memory charge grows from 40
  // to 50 before the units are formed, and the task's units go from 1,000 to 1,055.
  ASSERT_TRUE(Update({200 * kTicksPerMs, 0, 5, 10}, true));

  EXPECT_EQ(Task(field::kTCPU), "1:00:00:00:100");
  EXPECT_EQ(Task(field::kIO), "00000000000105");
  // Step units: 0 whole CPU seconds + 5 I/O + 50 memory charge.
  EXPECT_EQ(Step(field::kSUnits), "000000055");
  EXPECT_EQ(Task(field::kUnits), "000001055");
}

TEST_F(UsageAccountingTest, LongCpuTimesConvertExactly) {
  // Forty days: past the length of any month.
  ASSERT_TRUE(Update({40 * kTicksPerDay + 999 * kTicksPerMs, 0, 0, 0}));
  EXPECT_EQ(Step(field::kSTCPU), "40:00:00:00:999");
}

TEST_F(UsageAccountingTest, CpuTimesThatDoNotConvertWriteNothing) {
  // Negative times are refused in either position, and so are 32,768 days. 32,000 and 1,000 days
  // are fine alone, but their sum of 33,000 is not, so the total needs its own check.
  const std::vector<StepUsageFigures> refused = {
      {-1, 0, 7, 7},
      {0, -kTicksPerSecond, 7, 7},
      {32'768 * kTicksPerDay, 0, 7, 7},
      // Each half converts, the sum leaves the duration's day range.
      {32'000 * kTicksPerDay, 1'000 * kTicksPerDay, 7, 7},
  };
  for (const StepUsageFigures& usage : refused) {
    // Passing the final flag shows that the task's totals are left alone too.
    EXPECT_FALSE(Update(usage, true)) << usage.cpuTime1 << " " << usage.cpuTime2;
  }
  EXPECT_EQ(Step(field::kSIO), "00000000000000");
  EXPECT_EQ(Step(field::kSSMem), "0");
  EXPECT_EQ(Task(field::kIO), "00000000000000");
  EXPECT_EQ(Task(field::kPeakMem), "000000000");
}

TEST_F(UsageAccountingTest, SumsPastThirtyTwoBitsKeepEveryDigit) {
  // The starting values lie just below the signed 32-bit limit of 2,147,483,647, so the sums cross
  // it, and the task's units also pass the unsigned limit of 4,294,967,295. Nine digits are a
  // minimum width for the units, so the tenth is kept.
  Step(field::kSSMem, "2147480000");
  Task(field::kUnits, "2147483000");
  Task(field::kIO, "09999999999999");
  ASSERT_TRUE(Update({0, 0, 1, 10'000}, true));
  EXPECT_EQ(Step(field::kSSMem), "2147490000");
  EXPECT_EQ(Step(field::kSUnits), "2147490001");
  EXPECT_EQ(Task(field::kUnits), "4294973001");
  EXPECT_EQ(Task(field::kIO), "10000000000000");
}

TEST_F(UsageAccountingTest, ABrokenFieldSkipsOnlyWhatNeedsIt) {
  Step(field::kSPeakMem, "lots");
  // The unreadable peak does not enter the units: 1 s + 3 I/O + 100 memory give 104.
  ASSERT_TRUE(Update({kTicksPerSecond, 0, 3, 100}, true));
  EXPECT_EQ(Step(field::kSPeakMem), "lots");
  EXPECT_EQ(Task(field::kPeakMem), "000000000") << "the task peak follows the step's";
  EXPECT_EQ(Step(field::kSSMem), "100");
  EXPECT_EQ(Step(field::kSUnits), "000000104");
  EXPECT_EQ(Task(field::kUnits), "000000104");

  // Without a readable memory charge the step's units keep their old 104. The task must not add
  // that stale value again, which would make 208, while CPU time and I/O still grow to 1 + 2 = 3 s
  // and 3 + 4 = 7.
  Step(field::kSSMem, "?");
  ASSERT_TRUE(Update({2 * kTicksPerSecond, 0, 4, 100}, true));
  EXPECT_EQ(Step(field::kSTCPU), "0:00:00:02:000");
  EXPECT_EQ(Step(field::kSUnits), "000000104") << "no memory charge, no step units";
  EXPECT_EQ(Task(field::kUnits), "000000104");
  EXPECT_EQ(Task(field::kTCPU), "0:00:00:03:000");
  EXPECT_EQ(Task(field::kIO), "00000000000007");
}

}  // namespace
}  // namespace k5
