#pragma once

#include <cstdint>
#include <string>

#include "bench/support/bench_queue.h"

namespace k5::bench {

// A generated queue saved in a private home whose settings file names it, with every task's
// run folder made, as a server started in that home finds it. Finished tasks stay and the
// queue starts stopped, so that nothing runs or leaves while it is measured. The home is set
// in the environment while this lives.
class QueueOnDisk final {
 public:
  explicit QueueOnDisk(int32_t taskCount, QueueShape shape = QueueShape::kMixed);
  QueueOnDisk(const QueueOnDisk&) = delete;
  QueueOnDisk& operator=(const QueueOnDisk&) = delete;

  const test::TempHome& home() const { return queue_.home(); }
  // The rows as they were saved.
  const QueueLists& lists() { return queue_.server().lists(); }
  std::string queuePath() const { return queuePath_; }
  std::string inQueuePath() const { return queuePath_ + "$InQ/"; }
  std::string dataPath() const { return queuePath_ + "$Data/"; }
  // The bytes of Jobs.dat and Steps.dat as saved.
  int64_t DatabaseBytes() const;

 private:
  BenchQueue queue_;
  std::string queuePath_;
};

// Puts the queue's database files back as they were when it was made, so that a benchmark
// whose runs save the queue leaves it as it found it for the next one.
class UnchangedDatabase final {
 public:
  explicit UnchangedDatabase(const QueueOnDisk& queue);
  ~UnchangedDatabase();
  UnchangedDatabase(const UnchangedDatabase&) = delete;
  UnchangedDatabase& operator=(const UnchangedDatabase&) = delete;

 private:
  std::string dataPath_;
  // A folder of its own beside the system's temporary files.
  std::string kept_;
};

}  // namespace k5::bench
