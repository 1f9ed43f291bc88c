#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "intake/import_task_file.h"

namespace k5 {

// Task files submitted one after another share the save that puts them on disk. Each task is
// queued at once; the commit (one save of the counter and the queue database) follows once the
// calls that arrived meanwhile are queued too. Only then do the submitted files go and the
// answers come, so that no answer comes before the save that holds its task.
class ImportBurst final {
 public:
  // Runs a closure later on the calling thread's event loop.
  using Post = std::function<void(std::function<void()>)>;
  using Answer = std::function<void(bool accepted)>;

  // The context must outlive this; the event loop behind `post` must take closures for as long
  // as this lives.
  ImportBurst(const ImportContext& context, Post post);
  ImportBurst(const ImportBurst&) = delete;
  ImportBurst& operator=(const ImportBurst&) = delete;
  // Commits what still waits, so that no task is left off the disk when the server ends.
  ~ImportBurst();

  // What ImportTaskFile answers, given exactly once: at once when the file queued no task,
  // else after the commit. A name that a waiting task came from is handled only after that
  // task's commit, as it would be after its answer: the same file never queues twice.
  void Submit(std::string_view fileName, Answer answer);

 private:
  void Commit();

  const ImportContext& context_;
  Post post_;
  std::vector<QueuedTaskFile> queued_;
  std::vector<Answer> answers_;
  // The posted commit checks it, since it may run after this is gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace k5
