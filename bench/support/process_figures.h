#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

namespace k5::bench {

// What /proc tells of a running process; both throw when the process is gone.
// Its resident set (VmRSS) in bytes.
int64_t ResidentBytes(pid_t pid);
// The CPU time it has used so far, user and system, to the kernel's clock tick.
std::chrono::nanoseconds CpuTime(pid_t pid);

}  // namespace k5::bench
