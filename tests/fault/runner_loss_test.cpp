// The step runner lost in the middle of a step, killed or stopped so that it never answers:
// the server ends the step, also what of it left the step's session, frees its slot and goes
// on with the queue, answering its callers all the while.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/fault/process_table.h"
#include "tests/support/server_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct LossCase {
  std::string name;
  int signal;
  std::string how;     // the end of the lost runner's reason
  std::string marker;  // the step's sleep, this case's own

  friend void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }
};

class RunnerLossTest : public ServerFixture, public ::testing::WithParamInterface<LossCase> {
 protected:
  // A stopped runner that a failed test leaves behind would wait for ever.
  void TearDown() override {
    if (runner) KillIfStillRunning(runner->pid, BuiltProgram("VIDOZA"));
    KillLeftovers(GetParam().marker);
  }

  std::optional<ProcessEntry> runner;
};

TEST_P(RunnerLossTest, TheStepEndsItsSlotIsFreedAndTheNextTaskRuns) {
  const LossCase& c = GetParam();
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  // One sleep leaves the step's session, as a step that starts a daemon does.
  ASSERT_TRUE(Submit("long.k5f", TaskFile()
                                     .Set("TASKNAME", "Long")
                                     .SetStep(1, "COMMAND",
                                              "echo started; setsid sleep " + c.marker +
                                                  " & sleep " + c.marker + "; exit 1")));
  ASSERT_TRUE(Submit("next.k5f", TaskFile().Set("TASKNAME", "Next")));
  ASSERT_TRUE(WaitUntil([&] { return LiveProcessesWithArgument(c.marker).size() == 2; }));
  runner = ChildRunning(server->pid(), BuiltProgram("VIDOZA"));
  ASSERT_TRUE(runner) << "no step runner below the server";
  ::kill(runner->pid, c.signal);

  // No wait for the runner holds the server: every call is answered while it is lost.
  const auto lostUntil = std::chrono::steady_clock::now() + 12s;
  while (std::chrono::steady_clock::now() < lostUntil) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("TaskExist", "000001-Long", 10s), true);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
    std::this_thread::sleep_for(300ms);
  }

  // The server runs one task at a time: the next one starts only in the freed slot.
  EXPECT_TRUE(WaitUntil([&] { return InfoStatus("Next", "000002") == "Complete (1)"; }, 120s))
      << InfoStatus("Next", "000002");
  EXPECT_EQ(InfoStatus("Long", "000001"), "Abended (127 > 4)");
  const std::string report = ReadFileBytes(RunFolder("Long", "000001") + "Hello Report.txt");
  EXPECT_THAT(report, HasSubstr("\r\nStep runner lost: "));
  EXPECT_THAT(report, HasSubstr(c.how + "\r\n"));
  EXPECT_THAT(report, HasSubstr("Step Return Code:....................... 127\r\n"));
  EXPECT_THAT(report, HasSubstr("Step 2 Status:.......................... Skipped\r\n"));
  EXPECT_TRUE(HasEnded(runner->pid));
  // Nothing of the lost step's tree goes on running unseen.
  EXPECT_TRUE(WaitUntil([&] { return LiveProcessesWithArgument(c.marker).empty(); }, 30s));

  Stop(*server);
  EXPECT_EQ(TaskField("000001-Long", "STATUS"), "Complete");
  EXPECT_EQ(TaskField("000001-Long", "JOBRC"), "127");
  EXPECT_EQ(StepField("000001-Long-Step1", "STEPRC"), "127");
  EXPECT_EQ(TaskField("000002-Next", "STATUS"), "Complete");
  EXPECT_EQ(TaskField("000002-Next", "JOBRC"), "01");
}

INSTANTIATE_TEST_SUITE_P(
    Losses, RunnerLossTest,
    ::testing::Values(LossCase{"Killed", SIGKILL, "the runner closed its pipe", "86401"},
                      LossCase{"Stopped", SIGSTOP,
                               "no answer to 5 requests in a row, each within 500 ms", "86402"}),
    [](const ::testing::TestParamInfo<LossCase>& param) { return param.param.name; });

}  // namespace
}  // namespace k5::test
