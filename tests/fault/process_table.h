#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace k5::test {

// One process as /proc shows it at one moment.
struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';  // R, S, T, Z, ...
  std::vector<std::string> arguments;
};

std::vector<ProcessEntry> Processes();

// Processes that have not ended (zombies count as ended) and have the argument; tests give
// their steps a marker argument of their own, such as a sleep of an unusual length.
std::vector<ProcessEntry> LiveProcessesWithArgument(const std::string& argument);

// The child of the parent that runs the program (its first argument), none when there is none.
std::optional<ProcessEntry> ChildRunning(pid_t parent, const std::string& program);

// True once the process is gone or a zombie.
bool HasEnded(pid_t pid);

// Kills what a failed test left running with its marker, so it does not outlive the test.
void KillLeftovers(const std::string& argument);
// Kills the process if it still runs the program.
void KillIfStillRunning(pid_t pid, const std::string& program);

}  // namespace k5::test
