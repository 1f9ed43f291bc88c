#include "platform/process_group.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace k5::platform {

bool IsChildGroupLeader(pid_t pid, pid_t parent) {
  if (pid <= 1) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The name in parentheses may hold anything; the fields after it are state, parent, group.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return false;
  std::istringstream fields(stat.substr(nameEnd + 1));
  char state = 0;
  pid_t statParent = 0;
  pid_t group = 0;
  return static_cast<bool>(fields >> state >> statParent >> group) && statParent == parent &&
         group == pid;
}

void KillProcessGroup(pid_t group) {
  if (group > 1 && group != ::getpgrp()) ::kill(-group, SIGKILL);
}

}  // namespace k5::platform
