#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace k5 {

// The one way the queue reaches the disk. Every save goes through here, and whoever must not
// answer for a change before it is on disk waits here: the next save, whatever asks for it,
// tells each waiter whether it put the stores on disk.
class QueueCommit final {
 public:
  // Told the outcome of the save that followed the wait; true when the queue is on disk.
  using Saved = std::function<void(bool onDisk)>;

  // `save` writes the stores to disk and says whether it could.
  explicit QueueCommit(std::function<bool()> save) : save_(std::move(save)) {}
  QueueCommit(const QueueCommit&) = delete;
  QueueCommit& operator=(const QueueCommit&) = delete;

  // Saves the queue now and tells everyone waiting. True when it is on disk.
  bool Save();
  // `saved` runs once, at the end of the next save. A waiter that waits on after a failed save
  // asks again.
  void AfterSave(Saved saved) { waiting_.push_back(std::move(saved)); }

 private:
  std::function<bool()> save_;
  std::vector<Saved> waiting_;
};

}  // namespace k5
