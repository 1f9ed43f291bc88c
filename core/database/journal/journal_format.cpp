/*
 * Turns changes to the queue into the bytes of the journal and back. EncodeRecord packs one
 * change, and EncodeBatch frames a group of them under a checksum that also covers the journal's
 * header and the batch's position. ScanJournal walks the batches from the header on, checks each
 * and unpacks its records, turning an Unreadable from them into JournalDamage. Writing and reading
 * share no description of the layout, so a change to one needs the same change in the other.
 */
#include "core/database/journal/journal_format.h"

#include <utility>

#include "core/database/database_files.h"
#include "core/database/journal/crc32c.h"

namespace k5 {

namespace {

constexpr std::string_view kHeaderMark = "K5QJNL01";
constexpr std::string_view kBatchMark = "K5JB";
// The header bytes that the header's checksum and every batch checksum cover.
constexpr size_t kIdentifiedSize = kJournalHeaderSize - 4;
// The mark, the payload's length, the offset it was written at, the checksum.
constexpr size_t kBatchHeadSize = 20;

constexpr uint8_t kCounterFlag = 1;
constexpr uint8_t kSubmittedFileFlag = 2;

// Lowest byte first: 0x1234 in width 4 gives 34 12 00 00. Bytes above the width are dropped, so
// the value must fit.
void PutNumber(std::string& bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

void PutText(std::string& bytes, std::string_view text) {
  PutNumber(bytes, text.size(), 4);
  bytes += text;
}

// A record or header that ends before its fields do, or holds a value no writer gives.
struct Unreadable {};

// Takes the fields of a record or header in turn; reading past the end is Unreadable.
class FieldReader final {
 public:
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

  // The result points into the caller's bytes, which must outlive it; Text makes a copy.
  std::string_view Take(uint64_t count) {
    if (count > bytes_.size()) throw Unreadable{};
    const std::string_view taken = bytes_.substr(0, static_cast<size_t>(count));
    bytes_.remove_prefix(static_cast<size_t>(count));
    return taken;
  }
  uint64_t Number(int width) {
    const std::string_view digits = Take(static_cast<uint64_t>(width));
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(digits[static_cast<size_t>(i)]);
    }
    return value;
  }
  std::string Text() { return std::string(Take(Number(4))); }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// The innermost call runs first, so the checksum covers the header, then length and offset, then
// the payload, without joining them in one buffer.
uint32_t BatchChecksum(std::string_view header, std::string_view lengthAndOffset,
                       std::string_view payload) {
  return Crc32c(payload, Crc32c(lengthAndOffset, Crc32c(header.substr(0, kIdentifiedSize))));
}

JournalRecord DecodeRecord(std::string_view bytes) {
  FieldReader reader(bytes);
  JournalRecord record;
  const std::string_view kind = reader.Take(1);
  const auto flags = static_cast<uint8_t>(reader.Number(1));
  record.kind = static_cast<JournalRecord::Kind>(kind[0]);
  const bool task = record.kind == JournalRecord::Kind::kTask;
  // An unknown flag could stand for a field whose bytes would then be read as the next one, so it
  // is refused like an unknown kind.
  if ((!task && record.kind != JournalRecord::Kind::kRemoval) ||
      (flags & ~(kCounterFlag | kSubmittedFileFlag)) != 0 ||
      (!task && (flags & kSubmittedFileFlag) != 0)) {
    throw Unreadable{};
  }
  record.taskKey = reader.Text();
  // A writer must give a key: one record without it makes ScanJournal report its whole batch as
  // damage.
  if (record.taskKey.empty()) throw Unreadable{};
  if ((flags & kCounterFlag) != 0) {
    record.lastTaskNumber = static_cast<int32_t>(static_cast<uint32_t>(reader.Number(4)));
  }
  if ((flags & kSubmittedFileFlag) != 0) {
    RecordedInputFile file;
    file.name = reader.Text();
    file.state.identity.device = reader.Number(8);
    file.state.identity.inode = reader.Number(8);
    file.state.size = static_cast<int64_t>(reader.Number(8));
    file.state.modifiedNs = static_cast<int64_t>(reader.Number(8));
    file.state.changedNs = static_cast<int64_t>(reader.Number(8));
    record.submittedFile = std::move(file);
  }
  if (task) {
    record.taskText = reader.Text();
    record.stepsText = reader.Text();
  }
  if (!reader.AtEnd()) throw Unreadable{};
  return record;
}

// A batch of the journal that begins with `header`, whole and checked.
struct Batch {
  uint64_t writtenAt;  // the offset it was written at
  std::string_view payload;
};

// The batch that starts at `at`; none when it is cut short or does not check.
std::optional<Batch> WholeBatch(std::string_view bytes, std::string_view header, size_t at) {
  if (at > bytes.size() || bytes.size() - at < kBatchHeadSize) return std::nullopt;
  const std::string_view head = bytes.substr(at, kBatchHeadSize);
  if (!head.starts_with(kBatchMark)) return std::nullopt;
  const std::string_view lengthAndOffset = head.substr(kBatchMark.size(), 12);
  FieldReader reader(head.substr(kBatchMark.size()));
  const uint64_t length = reader.Number(4);
  const uint64_t writtenAt = reader.Number(8);
  const uint64_t checksum = reader.Number(4);
  // This has to come before substr, which would quietly shorten a payload that runs past the end.
  if (length > bytes.size() - at - kBatchHeadSize) return std::nullopt;
  const std::string_view payload = bytes.substr(at + kBatchHeadSize, static_cast<size_t>(length));
  if (BatchChecksum(header, lengthAndOffset, payload) != checksum) return std::nullopt;
  return Batch{writtenAt, payload};
}

// True when a batch of this journal starts anywhere after `at`, wherever it was written:
// then the damage at `at` is not what a cut-off last append left.
bool BatchAfter(std::string_view bytes, std::string_view header, size_t at) {
  // The search goes on from the next byte, not from the end of the damaged batch, whose length may
  // itself be wrong. The mark can also occur inside a payload, so each find is tested as a whole
  // batch.
  for (size_t mark = bytes.find(kBatchMark, at + 1); mark != std::string_view::npos;
       mark = bytes.find(kBatchMark, mark + 1)) {
    if (WholeBatch(bytes, header, mark)) return true;
  }
  return false;
}

// Each record is cut to its own length first, so a bad one cannot read into the next. Those before
// a bad one are already in the list when it throws.
void AppendRecords(std::string_view payload, std::vector<JournalRecord>& records) {
  FieldReader reader(payload);
  while (!reader.AtEnd()) records.push_back(DecodeRecord(reader.Take(reader.Number(4))));
}

}  // namespace

PairIdentity IdentityOfPair(std::string_view jobs, std::string_view steps) {
  return {jobs.size(), steps.size(), Crc32c(jobs), Crc32c(steps)};
}

std::string JournalHeader(const PairIdentity& pair) {
  std::string header(kHeaderMark);
  PutNumber(header, pair.jobsSize, 8);
  PutNumber(header, pair.stepsSize, 8);
  PutNumber(header, pair.jobsChecksum, 4);
  PutNumber(header, pair.stepsChecksum, 4);
  // The checksum is worked out before PutNumber appends, so it covers just the 32 bytes written so
  // far.
  PutNumber(header, Crc32c(header), 4);
  return header;
}

std::string EncodeRecord(const JournalRecord& record) {
  std::string bytes(1, static_cast<char>(record.kind));
  const bool task = record.kind == JournalRecord::Kind::kTask;
  // The flag tells whether a number is present, not its value: 0 is written too. A submitted file
  // on a removal is left out, since DecodeRecord refuses it there.
  uint8_t flags = record.lastTaskNumber ? kCounterFlag : 0;
  if (task && record.submittedFile) flags |= kSubmittedFileFlag;
  bytes += static_cast<char>(flags);
  PutText(bytes, record.taskKey);
  // The cast keeps the bit pattern: -1 goes out as ff ff ff ff, and the casts in DecodeRecord
  // bring -1 back.
  if (record.lastTaskNumber) PutNumber(bytes, static_cast<uint32_t>(*record.lastTaskNumber), 4);
  if ((flags & kSubmittedFileFlag) != 0) {
    const platform::FileState& state = record.submittedFile->state;
    PutText(bytes, record.submittedFile->name);
    PutNumber(bytes, state.identity.device, 8);
    PutNumber(bytes, state.identity.inode, 8);
    PutNumber(bytes, static_cast<uint64_t>(state.size), 8);
    PutNumber(bytes, static_cast<uint64_t>(state.modifiedNs), 8);
    PutNumber(bytes, static_cast<uint64_t>(state.changedNs), 8);
  }
  if (task) {
    PutText(bytes, record.taskText);
    PutText(bytes, record.stepsText);
  }
  return bytes;
}

// The offset must be where the batch will land. One record of 10 bytes makes a payload of 14 and a
// batch of 34, so after such a batch at 36 the next belongs at 70.
std::string EncodeBatch(std::string_view header, uint64_t offset,
                        std::span<const std::string> records) {
  std::string payload;
  for (const std::string& record : records) PutText(payload, record);
  std::string lengthAndOffset;
  PutNumber(lengthAndOffset, payload.size(), 4);
  PutNumber(lengthAndOffset, offset, 8);
  std::string batch(kBatchMark);
  batch += lengthAndOffset;
  PutNumber(batch, BatchChecksum(header, lengthAndOffset, payload), 4);
  batch += payload;
  return batch;
}

JournalDamage::JournalDamage(uint64_t offset)
    : std::runtime_error("The queue journal " + std::string(kJournalFileName) +
                         " is damaged at byte " + std::to_string(offset) + "."),
      offset_(offset) {}

JournalScan ScanJournal(std::string_view bytes) {
  JournalScan scan;
  // Too few bytes for a header, even none, is not damage: the scan returns with no pair, no
  // records and goodEnd 0.
  if (bytes.size() < kJournalHeaderSize) return scan;
  const std::string_view header = bytes.substr(0, kJournalHeaderSize);
  // The reads below take 8+8+8+4+4+4 bytes, exactly the header's 36, so Unreadable, which is not
  // caught here, cannot arise.
  FieldReader reader(header);
  PairIdentity pair;
  const bool marked = reader.Take(kHeaderMark.size()) == kHeaderMark;
  pair.jobsSize = reader.Number(8);
  pair.stepsSize = reader.Number(8);
  pair.jobsChecksum = static_cast<uint32_t>(reader.Number(4));
  pair.stepsChecksum = static_cast<uint32_t>(reader.Number(4));
  if (!marked || reader.Number(4) != Crc32c(header.substr(0, kIdentifiedSize))) {
    throw JournalDamage(0);
  }
  scan.pair = pair;

  size_t at = kJournalHeaderSize;
  while (at < bytes.size()) {
    const std::optional<Batch> batch = WholeBatch(bytes, header, at);
    // A batch that checks but was written elsewhere is damage at once, say one written at 70 and
    // found at 36. One that does not check is damage only if a whole batch follows; otherwise it
    // counts as a cut-off append and the scan ends before it.
    if (!batch || batch->writtenAt != at) {
      if (batch || BatchAfter(bytes, header, at)) throw JournalDamage(at);
      break;
    }
    try {
      AppendRecords(batch->payload, scan.records);
    } catch (const Unreadable&) {
      throw JournalDamage(at);
    }
    at += kBatchHeadSize + batch->payload.size();
  }
  scan.goodEnd = at;
  return scan;
}

}  // namespace k5
