/*
 * Checks that the CPU, memory and write figures in the replies cover the step's whole tree, not
 * just its shell. The first test follows a background loop that outlives the shell and compares
 * the replies taken while it runs, after it has gone and at the end. The second counts the writes
 * of the shell and its subshells.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "runner/record_codec.h"
#include "tests/runner/proc_probe.h"
#include "tests/runner/runner_process.h"
#include "tests/runner/scratch_folder.h"
#include "tests/support/file_text.h"

namespace k5::runner::test {
namespace {

uint64_t CpuOf(const Answer& answer) { return answer.reply.cpuTime1 + answer.reply.cpuTime2; }

// Every figure of the later reply is at least that of the earlier one.
void ExpectNoFigureFell(const Answer& earlier, const Answer& later) {
  EXPECT_GE(later.reply.cpuTime1, earlier.reply.cpuTime1);
  EXPECT_GE(later.reply.cpuTime2, earlier.reply.cpuTime2);
  EXPECT_GE(later.reply.peakMemoryKB, earlier.reply.peakMemoryKB);
  EXPECT_GE(later.reply.ioCountScaled, earlier.reply.ioCountScaled);
}

TEST(StepUsage, CountsADescendantThatOutlivedTheShell) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()),
                       {"(while [ ! -e stop ]; do :; done) & exit 0", "", ""});
  const pid_t session = runner.stepPid();
  const Answer shellEnded = runner.StatUntilEnded();
  ASSERT_EQ(shellEnded.reply.state, kStateEnded);
  ASSERT_EQ(SessionMembers(session).size(), 1u);
  const pid_t orphan = SessionMembers(session).front();
  // The orphan has passed to the runner as its new parent, so the runner can collect its usage
  // when it ends.
  EXPECT_EQ(ReadProcStat(orphan).value().parent, runner.pid());

  // At the common 100 ticks a second, 30 ticks are 0.3 s of CPU time, enough for a loss to show.
  ASSERT_TRUE(Eventually([&] { return ReadProcStat(orphan).value().cpuTicks >= 30; }));
  const Answer whileRunning = runner.Exchange(kCodeStat);
  ExpectNoFigureFell(shellEnded, whileRunning);
  // This must be read before the loop is told to stop, as the process may be gone right after; it
  // is a lower bound for the final figure.
  const std::optional<ProcStat> last = ReadProcStat(orphan);
  // The loop looks for "stop" in its current folder, which is the run folder.
  k5::test::WriteFileBytes(run.File("stop"), "");
  ASSERT_TRUE(Eventually([&] { return SessionMembers(session).empty(); }));

  const Answer afterReap = runner.Exchange(kCodeStat);
  ExpectNoFigureFell(whileRunning, afterReap);
  EXPECT_EQ(afterReap.reply.usageValid, 1);
  // Multiplying before dividing keeps the parts of a second: 30 / 100 alone would be 0 in whole
  // numbers.
  EXPECT_GE(CpuOf(afterReap),
            last->cpuTicks * kFileTimeUnitsPerSecond / static_cast<uint64_t>(sysconf(_SC_CLK_TCK)));
  const Answer end = runner.Exchange(kCodeEnd);
  ExpectNoFigureFell(afterReap, end);
  EXPECT_GT(end.reply.peakMemoryKB, 0);
}

TEST(StepUsage, CountsTheWritesOfTheTreeAsCurrency) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()),
                       {"for i in 1 2 3 4 5; do echo $i; (echo child $i); done", "", ""});
  runner.StatUntilEnded();
  const Answer end = runner.Exchange(kCodeEnd);
  // Five rounds with one echo by the shell and one by a subshell make at least 10 writes.
  EXPECT_GE(end.reply.ioCountScaled, 10 * kCurrencyScale);
  // The scaled figure stands for a whole number of writes, so nothing may remain.
  EXPECT_EQ(end.reply.ioCountScaled % kCurrencyScale, 0);
}

}  // namespace
}  // namespace k5::runner::test
