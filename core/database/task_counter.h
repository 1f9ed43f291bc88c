#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace k5 {

class QueueLists;
struct QueuePaths;

// The last task number given out. Numbers run from 1 to 999999 and then start again at 1.
class TaskCounter final {
 public:
  static constexpr int32_t kHighestTaskNumber = 999999;

  int32_t LastJobNumber() const { return last_; }
  void SetLastJobNumber(int32_t number) { last_ = number; }

  // Advances the counter to the next number that `inUse` does not claim, wrapping after
  // 999999, and returns it. When every number is in use it raises overflow and leaves the
  // counter as it was.
  int32_t TakeNextTaskNumber(const std::function<bool(int32_t)>& inUse);

 private:
  int32_t last_ = 0;
};

// True when a task number would collide for a task of that name: its key is still in the
// task store, or its run folder is still on disk (a finished run not yet pruned).
bool TaskNumberInUse(const QueueLists& lists, const QueuePaths& paths, std::string_view domain,
                     std::string_view userName, std::string_view taskName, int32_t number);

}  // namespace k5
