#pragma once

#include <sys/types.h>

namespace k5::platform {

// True when the process is a child of the parent and leads a process group of its own, as
// /proc shows it now.
bool IsChildGroupLeader(pid_t pid, pid_t parent);

// Kills every process that is still in the group. A group of 1 or below, or the caller's own,
// is never touched.
void KillProcessGroup(pid_t group);

}  // namespace k5::platform
