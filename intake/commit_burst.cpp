/*
 * Puts submitted tasks into the stores at once and holds their answers until a save reports its
 * result. Attempt either answers, posts itself again for a file still open, or registers the
 * answer with AfterSave. The first answer to wait posts Commit, which redraws the tree if tasks
 * came in and then saves.
 */
#include "intake/commit_burst.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/console_view.h"
#include "core/files/queue_paths.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "engine/queue_commit.h"

namespace k5 {

CommitBurst::CommitBurst(const ImportContext& context, Post post)
    : context_(context), post_(std::move(post)) {}

CommitBurst::~CommitBurst() {
  if (answersWaiting_ > 0) Commit();
}

void CommitBurst::Submit(std::string_view fileName, Answer answer) {
  Attempt(std::string(fileName), std::move(answer), 1);
}

void CommitBurst::Attempt(const std::string& fileName, Answer answer, int attempt) {
  const std::string path = context_.paths.InQueuePath + fileName;
  // The same path is not enough: once NameHoldsFoundFile denies that the name holds the file
  // already read, it is handled as a new submission.
  const bool waitingTask = std::ranges::any_of(unsaved_, [&](const QueuedTaskFile& task) {
    return task.file.path == path && NameHoldsFoundFile(task.file);
  });
  if (waitingTask) {
    AnswerOnceSaved(std::move(answer));
    return;
  }
  // Attempts count from 1, so with a limit of 6 the sixth call is the last and cannot come back as
  // still open.
  TaskFileIntake intake = QueueTaskFile(context_, fileName, attempt >= context_.probeWait.attempts);
  if (intake.stillOpen) {
    post_(context_.probeWait.interval,
          [this, alive = std::weak_ptr<const bool>(alive_), fileName, answer, attempt] {
            if (alive.expired()) {
              answer(false);
            } else {
              Attempt(fileName, answer, attempt + 1);
            }
          });
    return;
  }
  if (!intake.queued) {
    answer(intake.answer);
    return;
  }
  // One registration serves the whole batch: the first task makes it and later ones only join the
  // list.
  if (unsaved_.empty()) RemoveFilesOnceSaved();
  unsaved_.push_back(std::move(*intake.queued));
  treeStale_ = true;
  AnswerOnceSaved(std::move(answer));
}

void CommitBurst::AnswerOnceSaved(Answer answer) {
  ++answersWaiting_;
  context_.commit.AfterSave(
      [this, alive = std::weak_ptr<const bool>(alive_), answer = std::move(answer)](bool onDisk) {
        // The answer is given even after this object is gone; only the counter needs it alive.
        if (!alive.expired()) --answersWaiting_;
        answer(onDisk);
      });
  if (commitPosted_) return;
  commitPosted_ = true;
  post_(std::chrono::milliseconds(0), [this, alive = std::weak_ptr<const bool>(alive_)] {
    if (!alive.expired()) Commit();
  });
}

void CommitBurst::RemoveFilesOnceSaved() {
  context_.commit.AfterSave([this, alive = std::weak_ptr<const bool>(alive_)](bool onDisk) {
    if (alive.expired()) return;
    if (!onDisk) {
      RemoveFilesOnceSaved();
      return;
    }
    for (const QueuedTaskFile& task : std::exchange(unsaved_, {})) {
      RemoveFoundFile(task.file, context_.report.log);
    }
  });
}

void CommitBurst::Commit() {
  // Cleared first, so that an answer arriving during the redraw or the save posts a commit of its
  // own.
  commitPosted_ = false;
  if (std::exchange(treeStale_, false)) {
    try {
      context_.view.LoadTree();
    } catch (const std::exception& error) {
      context_.report.log.ServerLog("Error occurred while loading the tree of views!\n" +
                                    std::string(error.what()));
    }
  }
  // A save since the changes came, whoever asked for it, may have answered them all.
  if (answersWaiting_ > 0) context_.commit.Save();
}

}  // namespace k5
