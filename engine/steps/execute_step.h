#pragma once

#include <cstdint>
#include <string>

namespace k5 {

struct EngineContext;

// Starts step `stepNo` of the task in its step runner. For the first step of a run (`newRun`)
// the lowest free job slot is chosen (`slot` is then only a suggestion), the run's active
// report is opened from the report file and the task becomes "Running"; a later step uses the
// run's own slot. The start record carries the task's CPU priority capped by the QWP setting,
// else by its class, and the step's screen-buffer sizes capped by BufW and BufH; each cap that
// applies is noted in the report after the step's "Running" block.
//
// False after any failure, which is logged under the step key. A failed start gives back what
// it took: the runner is ended, a slot taken here is freed and the task's JobIndex cleared, and
// the step is "Pending" again. A working folder, output file or user folder longer than its
// field of the start record is refused.
bool ExecuteStep(const EngineContext& context, const std::string& taskKey, uint8_t slot,
                 int32_t stepNo, bool newRun);

}  // namespace k5
