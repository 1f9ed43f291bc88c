#include "platform/process_group.h"

#include <signal.h>
#include <unistd.h>

#include <optional>

#include "platform/proc_stat.h"

namespace k5::platform {

bool IsChildGroupLeader(pid_t pid, pid_t parent) {
  if (pid <= 1) return false;
  const std::optional<ProcStat> stat = ReadProcStat(pid);
  return stat && stat->parent == parent && stat->group == pid;
}

void KillProcessGroup(pid_t group) {
  if (group > 1 && group != ::getpgrp()) ::kill(-group, SIGKILL);
}

}  // namespace k5::platform
