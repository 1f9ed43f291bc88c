#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace k5::platform {

// What /proc/<pid>/stat shows of a process at one moment.
struct ProcStat {
  pid_t pid = 0;
  char state = '?';  // R, S, D, T, Z, ...
  pid_t parent = 0;
  pid_t group = 0;
};

// None when the process is gone or its line cannot be read.
std::optional<ProcStat> ReadProcStat(pid_t pid);

// Every process that is a child of the parent now, zombies among them.
std::vector<ProcStat> ChildrenOf(pid_t parent);

}  // namespace k5::platform
