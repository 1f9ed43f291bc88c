#pragma once

#include <sys/types.h>

#include <span>

#include "platform/runner_process.h"

namespace k5::platform {

// Makes this process the last reaper of its descendants: a process whose parent ends comes
// to it, not to the system's first process, however it left its session. False when the
// system refuses.
bool BecomeChildSubreaper();

// Ends what lost step runners of this server left behind. Every step carries the server's mark
// in its environment, and a lost runner's descendants come to the server as their reaper: each
// child of this process that is not one of the `runners` and carries the mark is killed, and so
// is what comes to this process as they end, until none is left or the deadline passes.
// Children that have ended are reaped on the way; a runner is never touched.
void EndRunnerLeftovers(std::span<const pid_t> runners, Deadline deadline);

// Reaps every child of this process that has ended and is none of the `runners`. As the last
// reaper the server inherits what steps leave running past their runner and what the console
// starts detached; without this their ends would stay in the process table.
void ReapEndedChildren(std::span<const pid_t> runners);

}  // namespace k5::platform
