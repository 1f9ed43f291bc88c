// The server is the last reaper of what its steps leave behind: a process that a lost runner's
// step left running, and that the server does not end since it carries no mark of a step,
// comes to the server, and its end must not stay in the process table.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "platform/proc_stat.h"
#include "tests/fault/process_table.h"
#include "tests/support/server_fixture.h"

namespace k5::test {
namespace {

class StrayChildrenTest : public ServerFixture {
 protected:
  void TearDown() override { KillLeftovers("86418"); }
};

int EndedChildren(pid_t server) {
  int ended = 0;
  for (const platform::ProcStat& child : platform::ChildrenOf(server)) {
    if (child.state == 'Z') ++ended;
  }
  return ended;
}

TEST_F(StrayChildrenTest, AProcessALostStepLeftIsReapedOnceItEnds) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(Submit(
      "lost.k5f", TaskFile()
                      .Set("TASKNAME", "Lost")
                      .SetStep(1, "COMMAND", "setsid env -i /bin/sleep 1 & sleep 86418; exit 1")));
  // The next run outlasts the stray, which ends while it runs.
  ASSERT_TRUE(Submit("next.k5f",
                     TaskFile().Set("TASKNAME", "Next").SetStep(1, "COMMAND", "sleep 2; exit 1")));
  std::optional<ProcessEntry> runner;
  ASSERT_TRUE(WaitUntil([&] {
    runner = ChildRunning(server->pid(), BuiltProgram("VIDOZA"));
    return runner && LiveProcessesWithArgument("86418").size() == 1;
  })) << "no step of a runner below the server";
  ::kill(runner->pid, SIGKILL);

  ASSERT_TRUE(WaitUntil([&] { return InfoStatus("Next", "000002") == "Complete (1)"; }));
  EXPECT_EQ(EndedChildren(server->pid()), 0);
  Stop(*server);
}

}  // namespace
}  // namespace k5::test
