#include "bench/support/shared_queue.h"

namespace k5::bench {

QueueOnDisk& SharedQueue::Get(int32_t taskCount, QueueShape shape) {
  if (!queue_ || taskCount != taskCount_ || shape != shape_) {
    // The old home goes first, so that the environment names the new one.
    queue_.reset();
    queue_ = std::make_unique<QueueOnDisk>(taskCount, shape);
    taskCount_ = taskCount;
    shape_ = shape;
  }
  return *queue_;
}

}  // namespace k5::bench
