#pragma once

#include <cstdint>
#include <string>

namespace k5 {
class QueueLists;
}

namespace k5::bench {

// Steps every generated task has.
inline constexpr int32_t kGeneratedSteps = 3;
// The unfinished tasks of the realistic queue.
inline constexpr int32_t kRealisticUnfinished = 100;

enum class QueueShape {
  // Most tasks finished; about one in twenty waits for a later time, one in fifty is Ready
  // and one in a hundred Running.
  kMixed,
  // What a workstation's queue grows into: `taskCount` finished tasks kept for their
  // retention, and 100 unfinished ones of class A, half Ready and half waiting for a later
  // time, whose steps last.
  kRealistic,
};

// Adds tasks numbered from 1, each with three steps, to lists whose columns exist. The same
// count and shape always give the same rows. Run folders are named below `queuePath` (ending
// with "/") but not made.
void GenerateQueue(QueueLists& lists, int32_t taskCount, const std::string& queuePath,
                   QueueShape shape = QueueShape::kMixed);

}  // namespace k5::bench
