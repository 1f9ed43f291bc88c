#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/database/journal/journal_format.h"
#include "platform/append_file.h"

namespace k5 {

struct QueuePaths;

// The writer of Queue.jnl in the current data folder: the changes since the last checkpoint
// (SaveQueueDatabase), each batch of records on the disk before Append returns.
class QueueJournal final {
 public:
  explicit QueueJournal(const QueuePaths& paths) : paths_(paths) {}
  QueueJournal(const QueueJournal&) = delete;
  QueueJournal& operator=(const QueueJournal&) = delete;

  // Writes the records (from TaskRecord and RemovalRecord) as one batch, with one write and one
  // flush. A switch of the pair left unfinished is completed first; the journal is opened anew
  // whenever a checkpoint has replaced it, or the data folder changed, and is then read whole
  // and checked against the pair beside it (the one it Follows, else as read from the disk).
  // False, with the error's text in `error`, when the batch is not on the disk: the journal
  // still reads to the batch before, and a load never applies the failed one unless the cut
  // back failed too. A journal that is missing, damaged or belongs to another pair takes no
  // appends until a checkpoint starts a new one.
  bool Append(std::span<const std::string> records, std::string& error);

  // The pair now in the current data folder, as the checkpoint or load that just wrote or read
  // it knows it: the next open checks the journal against it instead of reading the pair again,
  // which at a large queue costs more than many appends. None when that is not known.
  void Follows(std::optional<PairIdentity> pair);

  // After an append: the journal's size, and that of the pair it follows.
  uint64_t Size() const { return end_; }
  uint64_t PairSize() const { return pairSize_; }

 private:
  bool Open(const std::string& dataPath, std::string& error);
  PairIdentity PairBeside(const std::string& dataPath) const;

  const QueuePaths& paths_;
  platform::AppendFile file_;
  std::string openPath_;
  std::string header_;
  uint64_t end_ = 0;
  uint64_t pairSize_ = 0;
  // What Follows was told, and the data folder it was then.
  std::optional<PairIdentity> followed_;
  std::string followedPath_;
  // A failed append may have left bytes after end_ that a cut did not remove.
  bool cutPending_ = false;
};

}  // namespace k5
