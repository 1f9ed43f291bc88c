// Ctrl-C at the terminal the server was started from: the terminal signals the server's whole
// process group. Only the server's answer to its close question may end the running steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/fault/process_table.h"
#include "tests/support/server_fixture.h"
#include "tests/fault/private_x_screen.h"

namespace k5::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kMarker = "86416";
constexpr const char* kQuestionTitle = "Keldroma Server - Tasks Still Running";

// The server shows its windows on a private X screen, where its question can be answered.
class TerminalSignalTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", screen.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  void TearDown() override {
    KillLeftovers(kMarker);
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  PrivateXScreen screen;
};

TEST_F(TerminalSignalTest, CtrlCLeavesTheStepsRunningWhileAskedAndNoKeepsThemRunning) {
  auto server = Start(true);
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(
      Submit("long.k5f", TaskFile()
                             .Set("TASKNAME", "Long")
                             .SetStep(1, "COMMAND", std::string("sleep ") + kMarker + "; exit 1")));
  ASSERT_TRUE(WaitUntil([&] { return LiveProcessesWithArgument(kMarker).size() == 1; }));
  const auto runner = ChildRunning(server->pid(), BuiltProgram("VIDOZA"));
  ASSERT_TRUE(runner) << "no step runner below the server";

  ::kill(-server->pid(), SIGINT);
  // The question answers itself with Yes after 3 s; it is answered No before that, by closing
  // it as a window manager does. A moment first, for the signal to reach whoever it reaches.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(LiveProcessesWithArgument(kMarker).size(), 1u) << "the step ended at the signal";
  EXPECT_FALSE(HasEnded(runner->pid));
  ASSERT_TRUE(screen.CloseWindowTitled(kQuestionTitle, 2s)) << server->Output();

  // Long past the moment the question would have answered itself.
  std::this_thread::sleep_for(4s);
  ASSERT_TRUE(server->Running());
  EXPECT_EQ(Call("TaskExist", "000001-Long"), true);
  EXPECT_EQ(LiveProcessesWithArgument(kMarker).size(), 1u) << "the step ended after No";
  EXPECT_FALSE(HasEnded(runner->pid));

  // The step goes on to its own end.
  for (const ProcessEntry& sleep : LiveProcessesWithArgument(kMarker)) ::kill(sleep.pid, SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return InfoStatus("Long", "000001") == "Complete (1)"; }))
      << InfoStatus("Long", "000001");
  Stop(*server);
  EXPECT_EQ(StepField("000001-Long-Step1", "STEPRC"), "01");
  EXPECT_THAT(LogText(), Not(HasSubstr("were Cancelled because Keldroma Server was shut down")));
}

}  // namespace
}  // namespace k5::test
