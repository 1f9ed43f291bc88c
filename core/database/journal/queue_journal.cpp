/*
 * Appends batches of records at a known end position of the journal and keeps the file readable up
 * to that position when a write fails. Append finishes any pending switch of the pair, reopens and
 * checks the file if it is no longer the one held open, clears leftovers, and then writes. Open
 * sets the header, end and pair size that later appends rely on.
 */
#include "core/database/journal/queue_journal.h"

#include <exception>
#include <string_view>

#include "core/database/database_files.h"
#include "core/database/journal/journal_format.h"
#include "core/files/queue_paths.h"

namespace k5 {

namespace {

std::string Failure(std::string_view what, std::string_view why) {
  return std::string(what) + " " + std::string(kJournalFileName) + ": " + std::string(why);
}

}  // namespace

void QueueJournal::Follows(std::optional<PairIdentity> pair) {
  followed_ = pair;
  followedPath_ = paths_.DataPath;
}

PairIdentity QueueJournal::PairBeside(const std::string& dataPath) const {
  // The remembered identity counts only for the folder it was given for; after a change of folder
  // both files are read and summed anew.
  if (followed_ && followedPath_ == dataPath) return *followed_;
  return IdentityOfPair(ReadWholeFile(dataPath + std::string(kJobsFileName), kDatabaseFileLimit),
                        ReadWholeFile(dataPath + std::string(kStepsFileName), kDatabaseFileLimit));
}

bool QueueJournal::Open(const std::string& dataPath, std::string& error) {
  const std::string path = dataPath + std::string(kJournalFileName);
  // A cut still owed belonged to the file open before; the scan below finds any broken tail of
  // this one.
  cutPending_ = false;
  std::string bytes;
  std::string failed = file_.Open(path);
  if (failed.empty()) failed = file_.ReadAll(kDatabaseFileLimit, bytes);
  if (!failed.empty()) {
    error = Failure("Cannot open", failed);
    file_.Close();
    return false;
  }
  try {
    const JournalScan scan = ScanJournal(bytes);
    const PairIdentity pair = PairBeside(dataPath);
    if (scan.pair != pair) {
      error = "The queue journal " + std::string(kJournalFileName) +
              " does not belong to Jobs.dat and Steps.dat.";
    } else if (scan.goodEnd < bytes.size()) {
      if (failed = file_.CutTo(scan.goodEnd); !failed.empty())
        error = Failure("Cannot cut", failed);
    }
    if (error.empty()) {
      header_ = bytes.substr(0, kJournalHeaderSize);
      end_ = scan.goodEnd;
      pairSize_ = pair.jobsSize + pair.stepsSize;
      openPath_ = path;
      return true;
    }
  } catch (const std::exception& damage) {
    error = damage.what();
  }
  file_.Close();
  return false;
}

bool QueueJournal::Append(std::span<const std::string> records, std::string& error) {
  error.clear();
  if (records.empty()) return true;
  const std::string dataPath = paths_.DataPath;
  try {
    // Until its renames are done, the journal on the disk is not the one a load would apply.
    CompleteDatabaseSwitch(dataPath);
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
  const std::string path = dataPath + std::string(kJournalFileName);
  if (!file_.IsOpen() || openPath_ != path || !file_.StillNamedBy(path)) {
    if (!Open(dataPath, error)) return false;
  }
  // Leftovers must go before the next write. If a failed batch left 80 bytes after end_ and the
  // next batch had 30, 50 old bytes would remain behind it.
  if (cutPending_) {
    if (const std::string failed = file_.CutTo(end_); !failed.empty()) {
      error = Failure("Cannot cut", failed);
      return false;
    }
    cutPending_ = false;
  }
  const std::string batch = EncodeBatch(header_, end_, records);
  if (const std::string failed = file_.WriteAt(end_, batch); !failed.empty()) {
    error = Failure("Cannot write", failed);
    // end_ has not moved, so the cut takes away whatever part of the batch was written; if it
    // fails, the next Append tries again first.
    cutPending_ = !file_.CutTo(end_).empty();
    return false;
  }
  end_ += batch.size();
  return true;
}

}  // namespace k5
