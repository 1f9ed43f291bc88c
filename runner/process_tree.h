#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace k5::runner {

// One process of the step's tree as /proc shows it at one moment.
struct ProcessSample {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  char state = '?';  // R, S, D, T, Z, ... as in /proc/<pid>/stat
  int nice = 0;
  uint64_t userTicks = 0;
  uint64_t kernelTicks = 0;
  // What the process has reaped of its own children.
  uint64_t childUserTicks = 0;
  uint64_t childKernelTicks = 0;
  int64_t residentKB = 0;
  int64_t peakResidentKB = 0;
  // Read and write calls, those of its reaped children included.
  uint64_t ioCount = 0;
  std::string name;
};

// Every process of the step's session or descending from the runner (orphans of the step come
// to the runner as their subreaper), the runner itself excluded.
std::vector<ProcessSample> ScanStepTree(pid_t runner, pid_t session);

// The fields of a /proc/<pid>/stat line: identity, state, nice and CPU ticks; none when the
// line cannot be read as one.
std::optional<ProcessSample> ParseStatLine(const std::string& line);

// The small text files of /proc; "" when unreadable or gone.
std::string ReadProcFile(const std::string& path);
// The number after "key:" in a "key: value" line of a /proc text, 0 when absent.
uint64_t ProcField(const std::string& text, const std::string& key);

}  // namespace k5::runner
