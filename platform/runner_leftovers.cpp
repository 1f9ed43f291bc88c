#include "platform/runner_leftovers.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/proc_stat.h"
#include "runner/record_codec.h"

namespace k5::platform {

namespace {

// Each killed process is looked for again after this pause, until it has been reaped.
constexpr std::chrono::milliseconds kRescan{5};

// True when the process's environment holds the entry. Entries end in a zero byte each.
bool CarriesEntry(pid_t pid, const std::string& entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string environment{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  const std::string whole = entry + '\0';
  return environment.starts_with(whole) || environment.find('\0' + whole) != std::string::npos;
}

bool IsRunner(std::span<const pid_t> runners, pid_t pid) {
  return std::find(runners.begin(), runners.end(), pid) != runners.end();
}

// True when one was reaped: its own children, if any, came here as it ended.
bool ReapEnded(const ProcStat& child, std::span<const pid_t> runners) {
  if (child.state != 'Z' || IsRunner(runners, child.pid)) return false;
  ::waitpid(child.pid, nullptr, WNOHANG);
  return true;
}

}  // namespace

bool BecomeChildSubreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

void EndRunnerLeftovers(std::span<const pid_t> runners, Deadline deadline) {
  const pid_t self = ::getpid();
  const std::string mark = std::string(runner::kServerPidVariable) + "=" + std::to_string(self);
  for (;;) {
    bool lookAgain = false;
    for (const ProcStat& child : ChildrenOf(self)) {
      if (ReapEnded(child, runners)) {
        lookAgain = true;
      } else if (!IsRunner(runners, child.pid) && child.state != 'Z' &&
                 CarriesEntry(child.pid, mark)) {
        ::kill(child.pid, SIGKILL);
        lookAgain = true;
      }
    }
    if (!lookAgain || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kRescan);
  }
}

void ReapEndedChildren(std::span<const pid_t> runners) {
  for (const ProcStat& child : ChildrenOf(::getpid())) ReapEnded(child, runners);
}

}  // namespace k5::platform
