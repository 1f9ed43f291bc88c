#include "platform/runner_leftovers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/proc_stat.h"
#include "tests/platform/sleeps.h"

namespace k5::platform {
namespace {

using namespace std::chrono_literals;
using test::SleepsRunning;
using test::WaitForSleeps;

// A shell running the command, with this server's mark in its environment or without it.
pid_t StartShell(const std::string& command, bool marked) {
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  if (marked) environment.push_back("K5_SERVER_PID=" + std::to_string(::getpid()));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh";
  std::string option = "-c";
  std::string text = command;
  char* const argv[] = {shell.data(), option.data(), text.data(), nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// A runner killed with its step under way: the step's shell and a process that left the
// step's session both come to the server, which ends them, and nothing else.
TEST(RunnerLeftovers, WhatALostRunnerLeftIsEndedAndNothingElse) {
  ASSERT_TRUE(BecomeChildSubreaper());
  // The lost runner: gone at once, its step's processes left to this process.
  const pid_t lost = StartShell("setsid sleep 86411 & sleep 86411 & exit 0", true);
  const pid_t runner = StartShell("exec sleep 86412", true);
  const pid_t other = StartShell("exec sleep 86413", false);
  ASSERT_GT(lost, 0);
  ASSERT_GT(runner, 0);
  ASSERT_GT(other, 0);
  ASSERT_TRUE(WaitForSleeps("86411", 2));
  ASSERT_TRUE(WaitForSleeps("86412", 1));
  ASSERT_TRUE(WaitForSleeps("86413", 1));

  const std::vector<pid_t> runners = {runner};
  EndRunnerLeftovers(runners, std::chrono::steady_clock::now() + 5s);

  EXPECT_EQ(SleepsRunning("86411"), 0);
  // The ended shell was reaped; the others were left alone.
  EXPECT_EQ(::waitpid(lost, nullptr, WNOHANG), -1);
  EXPECT_EQ(SleepsRunning("86412"), 1);
  EXPECT_EQ(SleepsRunning("86413"), 1);
  for (const pid_t pid : {runner, other}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// Children that end: what a step left running past its runner comes to the server and ends
// later, a runner that ended is its link's to reap.
TEST(RunnerLeftovers, EndedChildrenAreReapedButNoRunner) {
  ASSERT_TRUE(BecomeChildSubreaper());
  const pid_t stray = StartShell("sleep 0.2 & exit 0", false);
  const pid_t runner = StartShell("exit 0", true);
  ASSERT_GT(stray, 0);
  ASSERT_GT(runner, 0);
  // The stray's shell ends at once and its sleep a moment later, both here.
  const auto allEnded = [] {
    const std::vector<ProcStat> children = ChildrenOf(::getpid());
    return children.size() == 3 &&
           std::ranges::all_of(children, [](const ProcStat& child) { return child.state == 'Z'; });
  };
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!allEnded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(allEnded());
  const std::vector<pid_t> runners = {runner};
  ReapEndedChildren(runners);

  const std::vector<ProcStat> left = ChildrenOf(::getpid());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].pid, runner);
  EXPECT_EQ(::waitpid(runner, nullptr, WNOHANG), runner);
}

}  // namespace
}  // namespace k5::platform
