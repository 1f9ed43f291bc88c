#pragma once

#include <cstdint>
#include <string_view>

namespace k5 {

class ClassTable;
class QueueLists;

// The usage figures of one status reply of a step runner.
struct StepUsageFigures {
  // The step process's kernel and user CPU time, in units of 100 ns.
  int64_t cpuTime1 = 0;
  int64_t cpuTime2 = 0;
  int64_t ioCount = 0;  // whole I/O operations
  int32_t peakKB = 0;
};

// Updates the step's usage fields from a status reply and, when the step has ended (`final`),
// adds its totals to the task's. Each field update stands alone: one that fails (a stored field
// that is no number, an overflow) is skipped. False, with nothing written, when a CPU time is
// negative or too long to be held as a duration.
bool UpdateStepUsage(QueueLists& lists, const ClassTable& classes, std::string_view taskKey,
                     int32_t stepNo, bool final, const StepUsageFigures& usage);

}  // namespace k5
