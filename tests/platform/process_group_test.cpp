#include "platform/process_group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/platform/sleeps.h"

extern char** environ;

namespace k5::platform {
namespace {

using namespace std::chrono_literals;
using test::WaitForSleeps;

// A shell that waits for its sleep; with `ownGroup` it leads a process group of its own,
// otherwise it stays in the test's.
pid_t StartShell(const char* command, bool ownGroup) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  std::string shell = "/bin/sh";
  std::string option = "-c";
  std::string text = command;
  char* const argv[] = {shell.data(), option.data(), text.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, shell.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

TEST(ProcessGroup, AChildLeadingItsOwnGroupIsKilledWithEverythingInIt) {
  const pid_t plain = StartShell("exec sleep 86406", false);
  const pid_t leader = StartShell("sleep 86405 & sleep 86405 & wait", true);
  ASSERT_GT(plain, 0);
  ASSERT_GT(leader, 0);
  ASSERT_TRUE(WaitForSleeps("86405", 2));

  EXPECT_FALSE(IsChildGroupLeader(plain, ::getpid()));
  EXPECT_TRUE(IsChildGroupLeader(leader, ::getpid()));
  EXPECT_FALSE(IsChildGroupLeader(leader, ::getppid()));
  EXPECT_FALSE(IsChildGroupLeader(0, ::getpid()));

  KillProcessGroup(leader);
  int status = 0;
  ASSERT_EQ(::waitpid(leader, &status, 0), leader);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Its sleeps went with it, though only the shell was a child here.
  EXPECT_TRUE(WaitForSleeps("86405", 0));

  ::kill(plain, SIGKILL);
  ::waitpid(plain, &status, 0);
}

}  // namespace
}  // namespace k5::platform
