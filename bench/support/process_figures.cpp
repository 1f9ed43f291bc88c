/*
 * Reads memory and CPU figures of a process from the text files under /proc, throwing when a
 * figure cannot be found.
 */
#include "bench/support/process_figures.h"

#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/file_text.h"

namespace k5::bench {
namespace {

// Empty text is taken to mean that the process has ended.
std::string ProcFile(pid_t pid, const char* name) {
  const std::string text = test::ReadFileBytes("/proc/" + std::to_string(pid) + "/" + name);
  if (text.empty()) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
  return text;
}

}  // namespace

int64_t ResidentBytes(pid_t pid) {
  std::istringstream status(ProcFile(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    // The figure is in kB: "VmRSS: 2048 kB" gives 2048 * 1024 = 2097152, as stoll skips the
    // leading blanks and stops at the unit.
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  }
  throw std::runtime_error("process " + std::to_string(pid) + " shows no VmRSS");
}

std::chrono::nanoseconds CpuTime(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  // The fields after the command name, which may hold spaces, start with the state (field 3);
  // utime and stime are fields 14 and 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skipped;
  // Skips the eleven fields 3 to 13.
  for (int field = 3; field < 14; ++field) fields >> skipped;
  int64_t userTicks = 0;
  int64_t systemTicks = 0;
  fields >> userTicks >> systemTicks;
  if (!fields) throw std::runtime_error("process " + std::to_string(pid) + " shows no CPU time");
  const int64_t perSecond = ::sysconf(_SC_CLK_TCK);
  // Multiplying first keeps fractions of a second: 150 ticks at 100 per second give 1,500,000,000
  // ns.
  return std::chrono::nanoseconds((userTicks + systemTicks) * 1'000'000'000 / perSecond);
}

}  // namespace k5::bench
