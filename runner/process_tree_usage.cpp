/*
 * Adds up a process tree's CPU time, I/O calls and peak memory from two sources: samples of the
 * live processes and what the runner has already reaped. Update folds both into the figures of the
 * call before, so samples must be passed in the order they were taken.
 */
#include "runner/process_tree_usage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "runner/record_codec.h"

namespace k5::runner {

namespace {

uint64_t TimeUnits(const timeval& time) {
  // A microsecond is ten units of 100 ns.
  return static_cast<uint64_t>(time.tv_sec) * kFileTimeUnitsPerSecond +
         static_cast<uint64_t>(time.tv_usec) * 10;
}

uint64_t IoCalls(const std::string& path) {
  const std::string io = ReadProcFile(path);
  return ProcField(io, "syscr") + ProcField(io, "syscw");
}

}  // namespace

TreeUsage ReapedByRunner() {
  TreeUsage reaped;
  rusage children{};
  if (getrusage(RUSAGE_CHILDREN, &children) == 0) {
    reaped.kernelTime = TimeUnits(children.ru_stime);
    reaped.userTime = TimeUnits(children.ru_utime);
    reaped.peakKB = children.ru_maxrss;
  }
  // The process's count holds its reaped children's; its one thread's count is its own.
  const uint64_t whole = IoCalls("/proc/self/io");
  const uint64_t own = IoCalls("/proc/self/task/" + std::to_string(gettid()) + "/io");
  // The runner's own count is read second and may have grown since; the test keeps the unsigned
  // difference from wrapping.
  reaped.ioCount = whole > own ? whole - own : 0;
  return reaped;
}

TreeUsage FoldUsage(const TreeUsage& previous, const std::vector<ProcessSample>& live,
                    const TreeUsage& reaped, long ticksPerSecond) {
  uint64_t kernelTicks = 0;
  uint64_t userTicks = 0;
  int64_t resident = 0;
  int64_t largestProcess = reaped.peakKB;
  uint64_t io = reaped.ioCount;
  for (const ProcessSample& process : live) {
    // Children that a live process has reaped are gone from /proc, so their ticks can only come
    // from here.
    kernelTicks += process.kernelTicks + process.childKernelTicks;
    userTicks += process.userTicks + process.childUserTicks;
    resident += process.residentKB;
    largestProcess = std::max(largestProcess, process.peakResidentKB);
    io += process.ioCount;
  }
  const auto units = [ticksPerSecond](uint64_t ticks) {
    return ticks * kFileTimeUnitsPerSecond / static_cast<uint64_t>(std::max(ticksPerSecond, 1L));
  };
  TreeUsage next;
  // A process's share can be missing from both sources at one sample; the previous figure then
  // stands.
  next.kernelTime = std::max(previous.kernelTime, reaped.kernelTime + units(kernelTicks));
  next.userTime = std::max(previous.userTime, reaped.userTime + units(userTicks));
  // With two processes at 300 KB now, one of which once reached 500 KB, the peak is 600.
  next.peakKB = std::max({previous.peakKB, resident, largestProcess});
  next.ioCount = std::max(previous.ioCount, io);
  return next;
}

const TreeUsage& ProcessTreeUsage::Update(const std::vector<ProcessSample>& live) {
  figures_ = FoldUsage(figures_, live, ReapedByRunner(), sysconf(_SC_CLK_TCK));
  return figures_;
}

}  // namespace k5::runner
