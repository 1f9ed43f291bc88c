#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace k5::runner::test {

// What a test looks up about other processes, read from /proc on its own (not through the
// runner's code).
struct ProcStat {
  pid_t parent = 0;
  pid_t session = 0;
  char state = '?';
  uint64_t cpuTicks = 0;  // user and kernel
  int nice = 0;
  std::string name;
};

std::optional<ProcStat> ReadProcStat(pid_t pid);
// Every process whose session is the given one.
std::vector<pid_t> SessionMembers(pid_t session);

// Polls the condition every 10 ms until it holds or the bound passes; whether it held.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::seconds(20));

}  // namespace k5::runner::test
