#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "intake/import_task_file.h"

namespace k5 {

// Calls that change the queue are answered only once their change is on disk, and the calls
// that arrive before the save share it: each change is made at once, the save follows once
// the calls that arrived meanwhile are in too, and only then come the answers. A submitted
// task file stays in the input queue folder until a save has put its task on disk; handed in
// again meanwhile, it waits for that save instead of queuing a second task.
class CommitBurst final {
 public:
  // Runs a closure on the event loop once the delay has passed; callable from any thread.
  using Post = std::function<void(std::chrono::milliseconds delay, std::function<void()>)>;
  // True when the change is on disk.
  using Answer = std::function<void(bool accepted)>;

  // The context must outlive this; the event loop behind `post` must take closures for as long
  // as this lives.
  CommitBurst(const ImportContext& context, Post post);
  CommitBurst(const CommitBurst&) = delete;
  CommitBurst& operator=(const CommitBurst&) = delete;
  // Saves what still waits to be answered, so that every caller gets an answer.
  ~CommitBurst();

  // What ImportTaskFile answers, given exactly once: at once when the file queued no task, else
  // once a save has put it on disk (false when that save failed). A file that another program
  // still has open is tried again later, as the probe wait says, without holding up anything.
  void Submit(std::string_view fileName, Answer answer);
  // For a change already made in the stores: true once a save has put it on disk, false when
  // that save failed.
  void AnswerOnceSaved(Answer answer);

 private:
  void Attempt(const std::string& fileName, Answer answer, int attempt);
  // The submitted files of tasks on disk go; after a failed save they wait for the next.
  void RemoveFilesOnceSaved();
  void Commit();

  const ImportContext& context_;
  Post post_;
  // Tasks in the stores whose submitted files wait for a save to put them on disk.
  std::vector<QueuedTaskFile> unsaved_;
  // Answers given by no save yet.
  int answersWaiting_ = 0;
  bool commitPosted_ = false;
  // Tasks came in since the tree of views was drawn.
  bool treeStale_ = false;
  // Posted closures and waits for a save check it, since they may run after this is gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace k5
