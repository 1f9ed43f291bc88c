#pragma once

#include <cstdint>
#include <string>

namespace k5 {
class QueueLists;
}

namespace k5::bench {

// Steps every generated task has.
inline constexpr int32_t kGeneratedSteps = 3;

// Adds `taskCount` tasks numbered from 1, each with three steps, to lists whose columns exist.
// Most tasks are finished; about one in twenty waits for a later time, one in fifty is Ready
// and one in a hundred Running. The same count always gives the same rows. Run folders are
// named below `queuePath` (ending with "/") but not made.
void GenerateQueue(QueueLists& lists, int32_t taskCount, const std::string& queuePath);

}  // namespace k5::bench
