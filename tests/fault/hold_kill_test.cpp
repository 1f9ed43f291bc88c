// A hold and its resume answered over the bus are on disk: a kill right after the answer and
// a restart find the task as the answer left it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "tests/support/server_fixture.h"

namespace k5::test {
namespace {

using namespace std::chrono_literals;

class HoldKillTest : public ServerFixture {
 protected:
  // Kills the server the hard way and starts it again; none when it does not serve again.
  std::unique_ptr<ChildProcess> KillAndRestart(std::unique_ptr<ChildProcess> server) const {
    server->Signal(SIGKILL);
    EXPECT_EQ(server->WaitFor(30s), 128 + SIGKILL);
    auto restarted = Start();
    if (!WaitUntilServing(*restarted)) return nullptr;
    return restarted;
  }
};

TEST_F(HoldKillTest, AHoldAndAResumeSurviveAKill) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  // Far in the future, so that only the hold and the resume change it.
  ASSERT_TRUE(Submit(
      "held.k5f", TaskFile().Set("TASKNAME", "Held").Set("SCHEDULEDTIME", "2099-01-01 00:00:00")));
  const std::string key = "000001-Held";
  ASSERT_EQ(Call("HoldTask", key), true);

  server = KillAndRestart(std::move(server));
  ASSERT_TRUE(server);
  EXPECT_EQ(TaskField(key, "STATUS"), "Waiting - Hold");
  ASSERT_EQ(Call("ResumeTask", key), true);

  server = KillAndRestart(std::move(server));
  ASSERT_TRUE(server);
  EXPECT_EQ(TaskField(key, "STATUS"), "Waiting");
  Stop(*server);
}

}  // namespace
}  // namespace k5::test
