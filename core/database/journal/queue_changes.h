#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/database/journal/journal_format.h"
#include "core/database/journal/queue_journal.h"
#include "core/store/changed_rows.h"

namespace k5 {

struct DatabaseContext;

// The one owner of what the queue on disk lacks: the tasks whose rows changed since they were
// last written, and whether the next write must be a checkpoint. A write appends one record
// per changed task to Queue.jnl (a step row's change counts for its task; a task gone gives
// its removal) with one flush; a checkpoint writes the whole pair instead (SaveQueueDatabase).
class QueueChanges final {
 public:
  // The journal may grow to the size of the pair it follows, and to this at least, before the
  // next write is a checkpoint: the checkpoints' cost per change stays flat as the queue grows.
  static constexpr uint64_t kLeastCheckpointBound = uint64_t{1} << 20;

  // The context must outlive this. Until Loaded, every row counts as changed.
  explicit QueueChanges(const DatabaseContext& context);
  QueueChanges(const QueueChanges&) = delete;
  QueueChanges& operator=(const QueueChanges&) = delete;

  // The task rows whose changes are written. A pass whose writes are to wait for the next
  // checkpoint (the scheduler's aging) runs under a ChangedRows::Unnoted of these.
  ChangedRows& taskRows() { return tasks_; }

  // The input file a submitted task was read from: the task's next record names it, so that a
  // load after a crash removes the file instead of queuing its task again.
  void NoteSubmittedFile(const std::string& taskKey, RecordedInputFile file);

  // Puts the changes on disk: appended as one batch, or as a checkpoint when one is due (the
  // next write after a load that was not whole, a failed write, an emptied store, the journal
  // past its bound, or CheckpointNext). No change writes nothing. False, shown and logged as a
  // failed save, when they are not on disk; they then stay for the next write.
  bool Write();
  // The next write is a checkpoint: at shutdown, on a change of the queue folder.
  void CheckpointNext() { checkpointDue_ = true; }
  // The stores are as the load left them on disk; `journalPair` is the pair the journal
  // follows when the load read every change whole and left it ready for appends (else the
  // next write is a checkpoint).
  void Loaded(const std::optional<PairIdentity>& journalPair);

 private:
  // The records of the changed tasks: removals, then the tasks in store order, so that a load
  // enters new tasks in the order the stores hold them. The last carries the task counter.
  std::vector<std::string> Records(bool notedOnly) const;
  bool Append(const std::vector<std::string>& records);
  bool Checkpoint();
  void Taken();

  const DatabaseContext& context_;
  QueueJournal journal_;
  ChangedRows tasks_;
  ChangedRows steps_;
  std::unordered_map<std::string, RecordedInputFile> submittedFiles_;
  bool checkpointDue_ = false;
};

}  // namespace k5
