#pragma once

#include <cstdint>
#include <memory>

#include "bench/support/queue_on_disk.h"

namespace k5::bench {

// The queue on disk that consecutive benchmarks of one size and shape share: laying out and
// removing the run folders of 100,000 tasks takes minutes. Asking for another size or shape
// replaces it.
class SharedQueue final {
 public:
  QueueOnDisk& Get(int32_t taskCount, QueueShape shape = QueueShape::kMixed);

 private:
  int32_t taskCount_ = -1;
  QueueShape shape_ = QueueShape::kMixed;
  std::unique_ptr<QueueOnDisk> queue_;
};

}  // namespace k5::bench
