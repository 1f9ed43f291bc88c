#include "runner/tree_control.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace k5::runner {

namespace {

bool IsStopped(const ProcessSample& process) { return process.state == 'T'; }

// A traced process ('t') does not run either, but only its tracer can continue it.
bool IsHalted(const ProcessSample& process) {
  return process.state == 'T' || process.state == 't' || process.state == 'Z' ||
         process.state == 'X';
}

void SetThreadsNice(pid_t pid, int nice) {
  // Linux keeps nice per thread; the process id alone names only the main thread.
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(folder.c_str());
  if (tasks == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(tasks)) {
    id_t thread = 0;
    const char* end = entry->d_name + std::strlen(entry->d_name);
    const auto [stop, error] = std::from_chars(entry->d_name, end, thread);
    if (error == std::errc() && stop == end) {
      setpriority(PRIO_PROCESS, thread, nice);
    }
  }
  closedir(tasks);
}

}  // namespace

void SignalTree(pid_t group, const std::vector<ProcessSample>& tree, int signal) {
  if (group > 0) {
    killpg(group, signal);
  }
  for (const ProcessSample& process : tree) {
    kill(process.pid, signal);
  }
}

void SetTreeNice(const std::vector<ProcessSample>& tree, int nice) {
  for (const ProcessSample& process : tree) {
    SetThreadsNice(process.pid, nice);
  }
}

bool AllStopped(const std::vector<ProcessSample>& tree) {
  return std::all_of(tree.begin(), tree.end(), IsHalted);
}

bool NoneStopped(const std::vector<ProcessSample>& tree) {
  return std::none_of(tree.begin(), tree.end(), IsStopped);
}

}  // namespace k5::runner
