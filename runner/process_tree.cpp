/*
 * Takes one pass over /proc and picks out the processes that belong to a step. The stat files of
 * all processes come first, because the parent links between them decide who descends from the
 * runner; memory and I/O are then read only for those picked. Processes can end at any moment, and
 * a file that is gone reads as empty text: without its stat line a process is left out, without
 * the other files its figures are 0.
 */
#include "runner/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <sstream>

namespace k5::runner {

namespace {

// The whole name must be a positive number, so "self" and "12x" give none.
std::optional<pid_t> PidOfEntry(const char* name) {
  pid_t pid = 0;
  const char* end = name;
  while (*end != '\0') {
    ++end;
  }
  const auto [stop, error] = std::from_chars(name, end, pid);
  if (error != std::errc() || stop != end || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

std::vector<ProcessSample> AllProcesses() {
  std::vector<ProcessSample> all;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return all;
  }
  while (const dirent* entry = readdir(proc)) {
    const std::optional<pid_t> pid = PidOfEntry(entry->d_name);
    if (!pid) {
      continue;
    }
    if (auto sample = ParseStatLine(ReadProcFile("/proc/" + std::to_string(*pid) + "/stat"))) {
      all.push_back(std::move(*sample));
    }
  }
  closedir(proc);
  return all;
}

// Climbs from parent to parent; pid does not count as its own ancestor. Process 1, or a process
// absent from the scan, ends the climb without a match.
bool DescendsFrom(pid_t pid, pid_t ancestor, const std::map<pid_t, pid_t>& parents) {
  // The depth bound guards against a parent loop in a scan taken while processes change.
  for (size_t depth = 0; depth < parents.size() && pid > 1; ++depth) {
    const auto found = parents.find(pid);
    if (found == parents.end()) {
      return false;
    }
    pid = found->second;
    if (pid == ancestor) {
      return true;
    }
  }
  return false;
}

void AddMemoryAndIo(ProcessSample& sample) {
  const std::string base = "/proc/" + std::to_string(sample.pid);
  const std::string status = ReadProcFile(base + "/status");
  // A zombie's status has neither of these lines, so both figures are then 0.
  sample.residentKB = static_cast<int64_t>(ProcField(status, "VmRSS"));
  sample.peakResidentKB = static_cast<int64_t>(ProcField(status, "VmHWM"));
  const std::string io = ReadProcFile(base + "/io");
  sample.ioCount = ProcField(io, "syscr") + ProcField(io, "syscw");
}

}  // namespace

std::vector<ProcessSample> ScanStepTree(pid_t runner, pid_t session) {
  std::vector<ProcessSample> all = AllProcesses();
  // Filled from the whole scan before any process is picked, since a parent can come later in the
  // list than its child.
  std::map<pid_t, pid_t> parents;
  for (const ProcessSample& sample : all) {
    parents[sample.pid] = sample.parent;
  }
  std::vector<ProcessSample> tree;
  for (ProcessSample& sample : all) {
    if (sample.pid == runner) {
      continue;
    }
    // Ancestry also finds processes that moved to a session of their own. A session of 0 or less
    // switches the first test off.
    if ((session > 0 && sample.session == session) || DescendsFrom(sample.pid, runner, parents)) {
      AddMemoryAndIo(sample);
      tree.push_back(std::move(sample));
    }
  }
  return tree;
}

std::optional<ProcessSample> ParseStatLine(const std::string& line) {
  // The name may hold blanks and parentheses; it ends at the last ")".
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return std::nullopt;
  }
  ProcessSample sample;
  // In "42 (a) b) S 1" the name is "a) b", and the rest begins at the state.
  sample.name = line.substr(open + 1, close - open - 1);
  std::istringstream head(line.substr(0, open));
  std::istringstream rest(line.substr(close + 1));
  long long skip = 0;
  long long minorFaults = 0;
  head >> sample.pid;
  rest >> sample.state >> sample.parent >> sample.group >> sample.session;
  rest >> skip >> skip >> skip;                                      // tty, tty group, flags
  rest >> minorFaults >> minorFaults >> minorFaults >> minorFaults;  // fault counts
  rest >> sample.userTicks >> sample.kernelTicks >> sample.childUserTicks >>
      sample.childKernelTicks;
  rest >> skip >> sample.nice;  // the kernel's priority, then nice
  // A stream that fails once stays failed, so this one check covers every field read above.
  if (!head || !rest) {
    return std::nullopt;
  }
  return sample;
}

std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return text;
  }
  char buffer[4096];
  ssize_t got = 0;
  // Reads to the end because files in /proc generally give no usable size beforehand. An error
  // midway ends the loop too and keeps what was read.
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

uint64_t ProcField(const std::string& text, const std::string& key) {
  const std::string label = key + ":";
  size_t at = 0;
  while ((at = text.find(label, at)) != std::string::npos) {
    // Only a match at a line start counts: "write_bytes:" also stands inside
    // "cancelled_write_bytes:".
    if (at == 0 || text[at - 1] == '\n') {
      std::istringstream value(text.substr(at + label.size()));
      uint64_t number = 0;
      // A unit behind the number is left unread; a value that is no number gives 0.
      value >> number;
      return number;
    }
    at += label.size();
  }
  return 0;
}

}  // namespace k5::runner
