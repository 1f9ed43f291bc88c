#include "core/database/journal/queue_changes.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "core/database/journal/journal_records.h"
#include "core/database/queue_database.h"
#include "core/database/task_counter.h"
#include "core/store/queue_lists.h"
#include "core/store/task_keys.h"

namespace k5 {

QueueChanges::QueueChanges(const DatabaseContext& context)
    : context_(context),
      journal_(context.paths),
      tasks_(context.lists.taskStore()),
      steps_(context.lists.stepStore()) {}

void QueueChanges::NoteSubmittedFile(const std::string& taskKey, RecordedInputFile file) {
  submittedFiles_.insert_or_assign(taskKey, std::move(file));
}

std::vector<std::string> QueueChanges::Records(bool notedOnly) const {
  ChangedRows::Keys keys;
  if (!notedOnly) {
    keys = tasks_.keys();
    for (const std::string& step : steps_.keys()) keys.emplace(TaskKeyOfStep(step));
  }
  for (const auto& [key, file] : submittedFiles_) keys.insert(key);

  const Store& store = context_.lists.taskStore();
  std::vector<std::string_view> removed;
  std::vector<const StoreRow*> rows;
  for (const std::string& key : keys) {
    if (store.HasRow(key)) {
      rows.push_back(&store.Row(key));
    } else {
      removed.emplace_back(key);
    }
  }
  store.PutInStoreOrder(rows);
  const size_t count = removed.size() + rows.size();
  const auto counterIfLast = [&](size_t index) {
    return index + 1 == count ? std::optional(context_.counter.LastJobNumber()) : std::nullopt;
  };
  std::vector<std::string> records;
  records.reserve(count);
  for (const std::string_view key : removed) {
    records.push_back(RemovalRecord(key, counterIfLast(records.size())));
  }
  for (const StoreRow* row : rows) {
    RecordNotes notes{.lastTaskNumber = counterIfLast(records.size())};
    if (const auto file = submittedFiles_.find(row->Key()); file != submittedFiles_.end()) {
      notes.submittedFile = file->second;
    }
    records.push_back(TaskRecord(context_, row->Key(), notes));
  }
  return records;
}

bool QueueChanges::Append(const std::vector<std::string>& records) {
  std::string error;
  if (journal_.Append(records, error)) return true;
  ReportSaveFailure(context_, error);
  return false;
}

bool QueueChanges::Checkpoint() {
  PairIdentity pair;
  if (!SaveQueueDatabase(context_, &pair)) {
    // A switch it left half done may yet be completed: the pair on the disk is not known.
    journal_.Follows(std::nullopt);
    return false;
  }
  journal_.Follows(pair);
  checkpointDue_ = false;
  Taken();
  if (submittedFiles_.empty()) return true;
  // The new journal names the files of the submits in the pair, so that a load after a crash
  // before they go still removes them. The tasks are on disk whatever this append does.
  try {
    Append(Records(true));
  } catch (const std::exception& error) {
    ReportSaveFailure(context_, error.what());
  }
  submittedFiles_.clear();
  return true;
}

bool QueueChanges::Write() {
  if (checkpointDue_ || tasks_.All() || steps_.All()) return Checkpoint();
  bool written = false;
  try {
    written = Append(Records(false));
  } catch (const std::exception& error) {
    ReportSaveFailure(context_, error.what());
  }
  // The journal may hold part of what failed: only a checkpoint is sure to follow it.
  if (!written) {
    checkpointDue_ = true;
    return false;
  }
  Taken();
  submittedFiles_.clear();
  if (journal_.Size() > std::max(journal_.PairSize(), kLeastCheckpointBound)) {
    checkpointDue_ = true;
  }
  return true;
}

void QueueChanges::Loaded(const std::optional<PairIdentity>& journalPair) {
  Taken();
  submittedFiles_.clear();
  journal_.Follows(journalPair);
  checkpointDue_ = !journalPair;
}

void QueueChanges::Taken() {
  tasks_.Taken();
  steps_.Taken();
}

}  // namespace k5
