/*
 * Drives a live runner through its requests and checks the real processes of the step as well as
 * the replies. A typical test starts a runner on a scratch folder, waits until the shell's
 * children appear, sends a request and looks at the processes again. The step's process id is also
 * its session id, which is how the whole tree is found. The wait matters, because the shell starts
 * its children some time after the runner is up.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "runner/record_codec.h"
#include "runner/step_session.h"
#include "tests/runner/proc_probe.h"
#include "tests/runner/runner_process.h"
#include "tests/runner/scratch_folder.h"
#include "tests/support/file_text.h"

namespace k5::runner::test {
namespace {

// Adds both CPU figures, so the tests need not care which of the two a busy loop raises.
uint64_t CpuOf(const Answer& answer) { return answer.reply.cpuTime1 + answer.reply.cpuTime2; }

bool SessionHas(pid_t session, size_t count) { return SessionMembers(session).size() == count; }

TEST(StepHold, StopFreezesTheCpuTimeAndStartResumesIt) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()), {"while :; do :; done", "", ""});
  uint64_t before = CpuOf(runner.Exchange(kCodeStat));
  // The figure has to be seen rising first, or its standstill during the hold would prove nothing.
  ASSERT_TRUE(Eventually([&] { return CpuOf(runner.Exchange(kCodeStat)) > before; }));

  const Answer stopped = runner.ExchangeWhileBusy(kCodeStop);
  ASSERT_TRUE(stopped.received);
  EXPECT_EQ(stopped.reply.result, 0);
  EXPECT_EQ(stopped.reply.state, kStateHeld);
  // 'T' is the state that /proc shows for a process stopped by a signal.
  EXPECT_EQ(ReadProcStat(runner.stepPid()).value().state, 'T');
  // The figure to compare with is read after the stop, so time used before the stop took effect
  // does not count. A loop still running would gain up to 300 ms of CPU time in the pause below.
  const uint64_t held = CpuOf(runner.Exchange(kCodeStat));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Answer stillHeld = runner.Exchange(kCodeStat);
  EXPECT_EQ(CpuOf(stillHeld), held);
  EXPECT_EQ(stillHeld.reply.state, kStateHeld);

  const Answer resumed = runner.ExchangeWhileBusy(kCodeStart);
  EXPECT_EQ(resumed.reply.result, 0);
  EXPECT_EQ(resumed.reply.state, kStateRunning);
  EXPECT_TRUE(Eventually([&] { return CpuOf(runner.Exchange(kCodeStat)) > held; }));
}

struct TreeCase {
  std::string name;
  std::string command;
};

// gtest finds this overload by the type's namespace and uses it to show the parameter in its
// output.
void PrintTo(const TreeCase& tested, std::ostream* out) { *out << tested.name; }

class StepTreeEnd : public testing::TestWithParam<TreeCase> {};

TEST_P(StepTreeEnd, KillThenEndLeavesNoProcessOfTheTree) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()), {GetParam().command, "", ""});
  const pid_t session = runner.stepPid();
  // The shell and its two background children make three; a subshell that starts its sleep as a
  // separate process makes one more, hence "at least".
  ASSERT_TRUE(Eventually([&] { return SessionMembers(session).size() >= 3; }));
  // A held tree must end as well.
  runner.ExchangeWhileBusy(kCodeStop);

  runner.Exchange(kCodeKill);
  const Answer end = runner.Exchange(kCodeEnd);
  ASSERT_TRUE(end.received);
  EXPECT_EQ(end.reply.state, kStateEnding);
  // The code is the shell's own end by SIGTERM, 128 + 15 = 143, also in the case where a
  // descendant ignores that signal.
  EXPECT_EQ(end.reply.returnCode, 128 + SIGTERM);
  // There is no waiting here: the tree must already be gone when the end reply arrives.
  EXPECT_TRUE(SessionMembers(session).empty());
  EXPECT_EQ(runner.WaitExit(), 0);
}

// An ignored signal stays ignored in a program started afterwards, so in the second case the sleep
// inside the parentheses survives SIGTERM too, and the tree ends only if the runner goes further
// than that signal.
INSTANTIATE_TEST_SUITE_P(
    Trees, StepTreeEnd,
    testing::Values(TreeCase{"TwoBackgroundSleeps", "sleep 300 & sleep 300 & wait"},
                    TreeCase{"OneIgnoresTerm", "(trap '' TERM; sleep 300) & sleep 300 & wait"}),
    [](const auto& tested) { return tested.param.name; });

TEST(StepTreeEnd, EndLeavesNoProcessThatOutlivedTheShell) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()), {"sleep 300 & exit 6", "", ""});
  const pid_t session = runner.stepPid();
  const Answer ended = runner.StatUntilEnded();
  EXPECT_EQ(ended.reply.returnCode, 6);
  // The shell has exited with 6, so the one member left is the background sleep.
  EXPECT_EQ(SessionMembers(session).size(), 1u);
  const Answer end = runner.Exchange(kCodeEnd);
  // Ending the leftover sleep must not replace the shell's return code.
  EXPECT_EQ(end.reply.returnCode, 6);
  EXPECT_TRUE(SessionMembers(session).empty());
}

TEST(StepTreeEnd, EndOfTheInputEndsTheTree) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()), {"sleep 300 & sleep 300 & wait", "", ""});
  const pid_t session = runner.stepPid();
  ASSERT_TRUE(Eventually([&] { return SessionHas(session, 3); }));
  // No kill or end request is sent; the closed input alone must make the runner end the tree and
  // exit with 0.
  runner.CloseInput();
  EXPECT_EQ(runner.WaitExit(), 0);
  EXPECT_TRUE(SessionMembers(session).empty());
}

TEST(StepPriority, TheTreeTakesTheMappedNiceValue) {
  ScratchFolder run;
  StartRecord record = RecordForFolder(run.path());
  record.cpuPriority = 12;
  RunnerProcess runner(record, {"sleep 300 & sleep 300 & wait", "", ""});
  const pid_t session = runner.stepPid();
  ASSERT_TRUE(Eventually([&] { return SessionHas(session, 3); }));
  const auto nices = [&] {
    std::vector<int> values;
    for (const pid_t pid : SessionMembers(session)) {
      values.push_back(ReadProcStat(pid).value().nice);
    }
    return values;
  };
  // Priority 12 gives nice 8, and 5 gives nice 12 further down, so a lower priority means a higher
  // nice value. The comparison wants exactly three equal values, for the shell and both sleeps.
  EXPECT_EQ(nices(), std::vector<int>(3, 8));

  // The nice value goes up from 8 to 12, a change that a process may make without special rights.
  const Answer changed = runner.Exchange(kCodePriority, 5);
  EXPECT_EQ(changed.reply.state, kStateRunning);
  EXPECT_EQ(nices(), std::vector<int>(3, 12));
}

TEST(StepDiagnostic, WritesTheProcessListIntoTheRunFolder) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()), {"sleep 300 & wait", "", ""});
  // Waiting for the name and not for a count matters: a forked child still bears the shell's name
  // until it has become sleep, and the list is searched for "sleep" below.
  ASSERT_TRUE(Eventually([&] {
    const std::vector<pid_t> members = SessionMembers(runner.stepPid());
    return std::any_of(members.begin(), members.end(), [](pid_t pid) {
      const std::optional<ProcStat> stat = ReadProcStat(pid);
      // A process can vanish between the listing and the reading of its state, so a missing state
      // just means no match.
      return stat && stat->name == "sleep";
    });
  }));
  const Answer answer = runner.Exchange(kCodeDiagnostic, 1);
  EXPECT_EQ(answer.reply.state, kStateRunning);
  // The list goes into the file, so the reply itself carries no text.
  EXPECT_EQ(answer.reply.textLength, 0);
  const std::string text = k5::test::ReadFileBytes(run.File("Diag1.txt"));
  EXPECT_NE(text.find("Step process: " + std::to_string(runner.stepPid()) + "\r\n"),
            std::string::npos)
      << text;
  // The two are the shell, which is in `wait`, and its sleep.
  EXPECT_NE(text.find("Processes of the tree now: 2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" sleep\r\n"), std::string::npos) << text;
}

TEST(StepRequests, AnUnknownCodeGetsResultMinusOneAndChangesNothing) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()), {"sleep 300", "", ""});
  const Answer answer = runner.Exchange("WHAT");
  ASSERT_TRUE(answer.received);
  EXPECT_EQ(answer.reply.result, -1);
  EXPECT_EQ(answer.reply.textLength, 0);
  EXPECT_EQ(answer.reply.state, kStateRunning);
  // A good request straight afterwards shows that the runner still answers and that the -1
  // belonged to the unknown code alone.
  EXPECT_EQ(runner.Exchange(kCodeStat).reply.result, 0);
}

}  // namespace
}  // namespace k5::runner::test
