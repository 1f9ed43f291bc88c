#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

struct EngineContext;

// A stored truth value: "True" or "False" in any letter case, or a number, true unless 0.
// Any other text raises type mismatch.
bool ReadsAsTrue(std::string_view text);

// The slot of a run that ended before it took one.
inline constexpr int kNoJobSlot = -1;

// How a run ends: its final "Complete" status, the task's return code and MaxRC, and whether
// its schedule has more runs (NIzv).
struct RunEnd {
  std::string_view finalStatus;
  int32_t taskRc = 0;
  int32_t maxRc = 0;
  bool moreRuns = false;
};

// Ends a run: frees its slot, changes the status (which stamps End), reports the end (with
// "Task will not be executed again" for a repeating task ending with 0) into the slot's active
// report, which is copied and closed, or without a slot into the report file; releases the
// dependants when the return code is not above MaxRC, queues the next run of a repeating task
// with a code of 1 or more, and only then rewrites the info file.
void CompleteRun(const EngineContext& context, const std::string& taskKey, int slot,
                 const RunEnd& end);

}  // namespace k5
