#pragma once

#include <cstdint>
#include <vector>

#include "runner/process_tree.h"

namespace k5::runner {

// The usage of the step's whole tree, in the units of the status reply.
struct TreeUsage {
  uint64_t kernelTime = 0;  // 100 ns units
  uint64_t userTime = 0;    // 100 ns units
  int64_t peakKB = 0;
  uint64_t ioCount = 0;  // read and write calls
};

// What the runner has reaped so far: its children's resource usage, which holds everything
// they had reaped in turn.
TreeUsage ReapedByRunner();

// The figures from the live tree and what was reaped: CPU times and I/O calls add up over
// both; peak memory is the most the tree held at one sample, at least the high-water mark of
// any one process. No figure is ever below its previous value.
TreeUsage FoldUsage(const TreeUsage& previous, const std::vector<ProcessSample>& live,
                    const TreeUsage& reaped, long ticksPerSecond);

// The step's usage as it is reported, sample after sample.
class ProcessTreeUsage final {
 public:
  const TreeUsage& Update(const std::vector<ProcessSample>& live);

 private:
  TreeUsage figures_;
};

}  // namespace k5::runner
