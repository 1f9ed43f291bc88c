#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace k5 {

// The bytes of the queue journal, Queue.jnl. Every number is little-endian; a text is its
// length in 4 bytes, then its bytes.
//
// Header, 36 bytes: "K5QJNL01"; the sizes of Jobs.dat and Steps.dat (8 bytes each) and their
// CRC-32C (4 each): the identity of the pair it follows; the CRC-32C of those 32 bytes.
//
// Then one batch per append, 20 bytes and a payload: "K5JB"; the payload's length (4); the
// offset the batch was written at (8); the checksum (4), the CRC-32C of the header's first 32
// bytes, the length, the offset and the payload; then the payload: the records, each its
// length (4) and its bytes. A batch is one write and one flush, so a crash can cut only the
// last one; a batch of another journal never checks, and one moved within its journal does
// not stand where it was written.
//
// Record: its kind ('T' the whole rows of a task, 'R' the removal of one); flags (1: the task
// counter follows, 2: the submitted file follows, only for 'T'); the task key (text); with
// flag 1, the last task number given out (4, signed); with flag 2, the submitted file: its
// name in the input folder (text), then its device, inode, size, modification and change
// times in nanoseconds (8 each); for 'T', the task row as Jobs.dat writes it (text) and its
// step rows as Steps.dat writes them (text).

inline constexpr size_t kJournalHeaderSize = 36;

// What names one pair of database files: a journal applies only over the pair it names.
struct PairIdentity {
  uint64_t jobsSize = 0;
  uint64_t stepsSize = 0;
  uint32_t jobsChecksum = 0;
  uint32_t stepsChecksum = 0;
  bool operator==(const PairIdentity&) const = default;
};

PairIdentity IdentityOfPair(std::string_view jobs, std::string_view steps);
// The journal a checkpoint starts for the pair: its header alone.
std::string JournalHeader(const PairIdentity& pair);

// The task file in the input folder that a submitted task was read from, as it was read.
struct RecordedInputFile {
  std::string name;
  platform::FileState state;
  bool operator==(const RecordedInputFile&) const = default;
};

// One change to the stores.
struct JournalRecord {
  enum class Kind : char { kTask = 'T', kRemoval = 'R' };
  Kind kind = Kind::kTask;
  std::string taskKey;
  std::optional<int32_t> lastTaskNumber;
  std::optional<RecordedInputFile> submittedFile;  // only for kTask
  std::string taskText;                            // Jobs.dat's record of the task row
  std::string stepsText;                           // Steps.dat's records of its step rows
  bool operator==(const JournalRecord&) const = default;
};

std::string EncodeRecord(const JournalRecord& record);

// The bytes one append writes at `offset` of the journal that begins with `header`.
std::string EncodeBatch(std::string_view header, uint64_t offset,
                        std::span<const std::string> records);

// A journal whose damage is not a cut-off last append.
class JournalDamage final : public std::runtime_error {
 public:
  explicit JournalDamage(uint64_t offset);
  uint64_t offset() const { return offset_; }

 private:
  uint64_t offset_;
};

// What a journal's bytes hold.
struct JournalScan {
  // The pair the header names; none when the bytes end before the header does.
  std::optional<PairIdentity> pair;
  // The records of every whole batch, in order.
  std::vector<JournalRecord> records;
  // Where the last whole batch ends (the header's end before the first); 0 without a header.
  // Whatever lies beyond is what a cut-off append left.
  uint64_t goodEnd = 0;
};

// Reads the header and every batch. A damaged header, a damaged or cut batch with a whole batch
// after it, and a whole batch whose records do not read raise JournalDamage.
JournalScan ScanJournal(std::string_view bytes);

}  // namespace k5
