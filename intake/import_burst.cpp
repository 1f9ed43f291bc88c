/*
 * Queues each file at once and lets one Commit save the whole batch and then answer it. The lists
 * of tasks and answers grow together and are emptied together, whether the commit was posted,
 * forced by a name that is already waiting, or run by the destructor.
 */
#include "intake/import_burst.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/files/queue_paths.h"

namespace k5 {

ImportBurst::ImportBurst(const ImportContext& context, Post post)
    : context_(context), post_(std::move(post)) {}

ImportBurst::~ImportBurst() { Commit(); }

void ImportBurst::Submit(std::string_view fileName, Answer answer) {
  const std::string path = context_.paths.InQueuePath + std::string(fileName);
  if (std::ranges::any_of(queued_, [&](const QueuedTaskFile& task) { return task.path == path; })) {
    Commit();
  }
  TaskFileIntake intake = QueueTaskFile(context_, fileName);
  if (!intake.queued) {
    answer(intake.answer);
    return;
  }
  // Only the first task of a batch posts the commit; later ones join the lists it will take.
  if (queued_.empty()) {
    post_([this, alive = std::weak_ptr<const bool>(alive_)] {
      if (!alive.expired()) Commit();
    });
  }
  queued_.push_back(std::move(*intake.queued));
  answers_.push_back(std::move(answer));
}

void ImportBurst::Commit() {
  // Taken out first: a message box of the save runs the event loop, which may submit more.
  std::vector<QueuedTaskFile> tasks = std::exchange(queued_, {});
  std::vector<Answer> answers = std::exchange(answers_, {});
  CommitQueuedTasks(context_, tasks);
  for (const Answer& answer : answers) answer(true);
}

}  // namespace k5
