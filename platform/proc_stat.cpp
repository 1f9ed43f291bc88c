#include "platform/proc_stat.h"

#include <dirent.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace k5::platform {

std::optional<ProcStat> ReadProcStat(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The name in parentheses may hold anything; the fields after it are state, parent, group.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(nameEnd + 1));
  ProcStat read{pid};
  if (!(fields >> read.state >> read.parent >> read.group)) return std::nullopt;
  return read;
}

std::vector<ProcStat> ChildrenOf(pid_t parent) {
  std::vector<ProcStat> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const char* end = entry->d_name + std::strlen(entry->d_name);
    pid_t pid = 0;
    const auto [stop, error] = std::from_chars(entry->d_name, end, pid);
    if (error != std::errc() || stop != end) continue;
    if (const auto stat = ReadProcStat(pid); stat && stat->parent == parent) {
      children.push_back(*stat);
    }
  }
  ::closedir(proc);
  return children;
}

}  // namespace k5::platform
