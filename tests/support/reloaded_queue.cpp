/*
 * Loads a copy of a queue's data folder into lists of its own and answers questions about the
 * result. The constructor does all the work: it redirects the paths to a scratch folder, copies
 * the data there and loads it. The object is thus a snapshot: later changes in the queue need a
 * new one.
 */
#include "tests/support/reloaded_queue.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "core/database/database_records.h"
#include "core/store/store_schema.h"
#include "tests/support/file_text.h"

namespace k5::test {

namespace fs = std::filesystem;

ReloadedQueue::Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "k5-reloaded-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
  path = pattern + "/";
}

ReloadedQueue::Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

ReloadedQueue::ReloadedQueue(const QueuePaths& paths, const CipherKeys& keys) : keys_(keys) {
  paths_ = paths;
  // Only these two paths are redirected; the others still name the real queue.
  paths_.DataPath = scratch_.path + "Data/";
  paths_.InQueuePath = scratch_.path + "InQ/";
  fs::create_directories(paths_.InQueuePath);
  // The copy makes Data/ itself and throws when the queue has no data folder yet.
  fs::copy(paths.DataPath, paths_.DataPath, fs::copy_options::recursive);
  // The load's own log, apart from the queue's.
  log_.SetDataPath(scratch_.path);
  CreateListColumns(lists_, settings_, console_);
  // Runs last, once the copy is in place and the lists have their columns. The result is kept for
  // Loaded().
  loaded_ = LoadQueueDatabase(database_);
}

bool ReloadedQueue::HasTask(std::string_view taskKey) const {
  return lists_.taskStore().HasRow(taskKey);
}

std::string ReloadedQueue::Task(std::string_view taskKey, std::string_view field) const {
  // A missing task and an empty field both give ""; HasTask tells them apart.
  return HasTask(taskKey) ? lists_.taskStore().Field(taskKey, field) : "";
}

std::string ReloadedQueue::Step(std::string_view stepKey, std::string_view field) const {
  return lists_.stepStore().HasRow(stepKey) ? lists_.stepStore().Field(stepKey, field) : "";
}

std::string ReloadedQueue::LogText() const { return ReadFileBytes(log_.FilePath()); }

std::string ReloadedQueue::JobsText() const {
  // Written from the loaded rows, not read from the copied file, so changes taken from the journal
  // show here.
  return StoreText(lists_.taskStore(), DatabaseFile::kJobs, database_);
}

std::string ReloadedQueue::StepsText() const {
  return StoreText(lists_.stepStore(), DatabaseFile::kSteps, database_);
}

QueuePaths QueueFolderPaths(const std::string& queueFolder) {
  QueuePaths paths;
  paths.QueuePath = AddTrailingSlash(queueFolder);
  paths.CheckedQueuePath = paths.QueuePath;
  paths.InQueuePath = paths.QueuePath + "$InQ/";
  paths.DataPath = paths.QueuePath + "$Data/";
  return paths;
}

}  // namespace k5::test
