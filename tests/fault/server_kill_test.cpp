// The server killed while a step runs: the runner ends the step's tree on its own, and the
// next start closes the run as unfinished without losing what its report holds, also when the
// kill comes as soon as the step has begun.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fault/process_table.h"
#include "tests/support/server_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kMarker = "86403";
constexpr const char* kNextMarker = "86408";
// The second test's own, so that both can run at once.
constexpr const char* kCutMarker = "86417";
constexpr const char* kStartMarker = "86419";
// Tasks waiting for a far time, enough that a save of the whole queue takes far longer than
// the kill that follows a step's start.
constexpr int kWaitingTasks = 1000;

class ServerKillTest : public ServerFixture {
 protected:
  void TearDown() override {
    KillLeftovers(kMarker);
    KillLeftovers(kCutMarker);
    KillLeftovers(kNextMarker);
    KillLeftovers(kStartMarker);
  }

  std::string Report() const {
    return ReadFileBytes(RunFolder("Long", "000001") + "Hello Report.txt");
  }
};

TEST_F(ServerKillTest, TheStepsTreeEndsAndTheRestartShowsTheRunUnfinished) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(
      Submit("long.k5f", TaskFile()
                             .Set("TASKNAME", "Long")
                             .SetStep(1, "COMMAND",
                                      std::string("echo started; sleep ") + kMarker +
                                          " & sh -c 'sleep " + kMarker + "; true'; exit 1")));
  // Saved as running, with both sleeps, the step shell's child and grandchild, under way.
  ASSERT_TRUE(WaitUntil([&] {
    return TaskField("000001-Long", "STATUS") == "Running" &&
           LiveProcessesWithArgument(kMarker).size() == 2;
  }));
  const auto runner = ChildRunning(server->pid(), BuiltProgram("VIDOZA"));
  ASSERT_TRUE(runner) << "no step runner below the server";
  const std::string report = Report();
  ASSERT_THAT(report, HasSubstr("Step 1 Status:.......................... Running\r\n"));

  server->Signal(SIGKILL);
  ASSERT_EQ(server->WaitFor(30s), 128 + SIGKILL);
  // The runner sees the end of its pipe and ends the whole tree of the step, then itself.
  EXPECT_TRUE(WaitUntil([&] { return LiveProcessesWithArgument(kMarker).empty(); }, 30s));
  EXPECT_TRUE(WaitUntil([&] { return HasEnded(runner->pid); }, 30s));

  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  EXPECT_EQ(Call("TaskExist", "000001-Long"), true);
  EXPECT_EQ(Call("WriteTaskInfo", "000001-Long"), true);
  EXPECT_EQ(InfoStatus("Long", "000001"), "Complete - Unfinished");
  Stop(*restarted);
  EXPECT_EQ(TaskField("000001-Long", "STATUS"), "Complete - Unfinished");
  EXPECT_TRUE(Report().starts_with(report)) << Report();
  EXPECT_EQ(ReadFileBytes(RunFolder("Long", "000001") + "Step1.txt"), "started\n");
  EXPECT_THAT(LogText(), Not(HasSubstr("Error occurred")));
}

// The run cut short holds nothing after the restart: the next run takes slot 1, and what is
// asked of the old run reaches no runner.
TEST_F(ServerKillTest, CommandsForARunCutShortByACrashReachNoOtherRun) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(
      Submit("long.k5f", TaskFile()
                             .Set("TASKNAME", "Long")
                             .SetStep(1, "COMMAND", std::string("sleep ") + kCutMarker + "; exit 1")));
  ASSERT_TRUE(WaitUntil([&] {
    return TaskField("000001-Long", "STATUS") == "Running" &&
           LiveProcessesWithArgument(kCutMarker).size() == 1;
  }));
  server->Signal(SIGKILL);
  ASSERT_EQ(server->WaitFor(30s), 128 + SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return LiveProcessesWithArgument(kCutMarker).empty(); }, 30s));

  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  ASSERT_TRUE(Submit("next.k5f",
                     TaskFile()
                         .Set("TASKNAME", "Next")
                         .SetStep(1, "COMMAND", std::string("sleep ") + kNextMarker + "; exit 1")));
  ASSERT_TRUE(WaitUntil([&] { return LiveProcessesWithArgument(kNextMarker).size() == 1; }));

  // A finished run is neither held, resumed nor cancelled.
  EXPECT_EQ(Call("HoldTask", "000001-Long"), false);
  EXPECT_EQ(Call("ResumeTask", "000001-Long"), false);
  EXPECT_EQ(Call("CancelTask", "000001-Long"), false);
  EXPECT_EQ(Call("WriteTaskInfo", "000001-Long"), true);
  EXPECT_EQ(InfoStatus("Long", "000001"), "Complete - Unfinished");
  const auto next = LiveProcessesWithArgument(kNextMarker);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NE(next.front().state, 'T') << "the next run's step was held";

  // The next run goes on to its end, its step's own.
  ::kill(next.front().pid, SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return InfoStatus("Next", "000002") == "Complete (1)"; }))
      << InfoStatus("Next", "000002");
  Stop(*restarted);
  EXPECT_EQ(TaskField("000001-Long", "STATUS"), "Complete - Unfinished");
  EXPECT_EQ(TaskField("000001-Long", "JOBINDEX"), "");
  EXPECT_EQ(StepField("000001-Long-Step1", "STEPSTATUS"), "Complete - Cancelled");
  EXPECT_EQ(TaskField("000002-Next", "STATUS"), "Complete");
  EXPECT_THAT(LogText(), Not(HasSubstr("Error occurred")));
}

// The run's start is on disk before its runner starts the step: a kill as soon as the step has
// begun, while the server has not yet gone on from the start, leaves the run unfinished, and
// the restart does not run the step again.
TEST_F(ServerKillTest, AKillAsTheStepBeginsLeavesTheRunUnfinished) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  std::vector<std::pair<std::string, TaskFile>> waiting;
  for (int n = 1; n <= kWaitingTasks; ++n) {
    const std::string name = "Waiting" + std::to_string(n);
    waiting.emplace_back(name + ".k5f", TaskFile()
                                            .Set("TASKNAME", name)
                                            .Set("SCHEDULEDTIME", "2099-01-01 00:00:00"));
  }
  for (const std::optional<bool>& answer : SubmitPipelined(waiting)) ASSERT_EQ(answer, true);

  const std::string began = home.root() + "/began";
  ASSERT_TRUE(Submit("start.k5f", TaskFile()
                                      .Set("TASKNAME", "Start")
                                      .SetStep(1, "COMMAND",
                                               "echo began >> '" + began + "'; sleep " +
                                                   kStartMarker + "; exit 1")));
  // Looked for far more often than the usual wait does, to kill within the step's first
  // moments.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!std::filesystem::exists(began) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(200us);
  }
  server->Signal(SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(began)) << "the step did not begin";
  ASSERT_EQ(server->WaitFor(30s), 128 + SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return LiveProcessesWithArgument(kStartMarker).empty(); }, 30s));

  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  const std::optional<std::string> id = FirstRunId("Start");
  ASSERT_TRUE(id);
  const std::string key = *id + "-Start";
  ASSERT_EQ(Call("WriteTaskInfo", key), true);
  ASSERT_EQ(InfoStatus("Start", *id), "Complete - Unfinished");

  // A task submitted now runs to its end in the one job slot, over ticks that would start the
  // step again if the run were still due.
  ASSERT_TRUE(Submit("after.k5f",
                     TaskFile().Set("TASKNAME", "After").SetStep(1, "COMMAND", "exit 0")));
  EXPECT_TRUE(WaitUntil([&] {
    const std::optional<std::string> afterId = FirstRunId("After");
    return afterId && Call("WriteTaskInfo", *afterId + "-After") == true &&
           InfoStatus("After", *afterId) == "Complete (0)";
  }));
  EXPECT_EQ(ReadFileBytes(began), "began\n");
  Stop(*restarted);
  EXPECT_EQ(TaskField(key, "STATUS"), "Complete - Unfinished");
  EXPECT_THAT(LogText(), Not(HasSubstr("Error occurred")));
}

}  // namespace
}  // namespace k5::test
