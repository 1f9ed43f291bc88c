/*
 * Builds journals in memory and scans them back, pinning down what ScanJournal accepts, drops and
 * refuses. Journal puts a header and then batches into one string and notes where each batch
 * starts, so a test can cut, flip or move bytes at a known place. A spoilt last batch is dropped
 * and goodEnd tells where the good part stops, while a spoilt batch with another after it throws
 * JournalDamage with its offset. A header cut short names no pair, but a changed one is damage at
 * 0.
 */
#include "core/database/journal/journal_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace k5 {
namespace {

const PairIdentity kPair = IdentityOfPair("<TASK>\r\n", "<STEP>\r\n");

JournalRecord Submitted() {
  JournalRecord record;
  record.taskKey = "000007-Backup";
  record.lastTaskNumber = 7;
  record.submittedFile = RecordedInputFile{
      "backup.k5f", {2049, 131, 812, 1'700'000'000'123'456'789, 1'700'000'001'000'000'001}};
  record.taskText = "<TASK>\r\n\t<KEY>000007-Backup</KEY>\r\n</TASK>\r\n";
  // The length is given because the text holds a zero byte, where construction from the bare
  // literal would stop: 8 bytes before it, the zero, 0xff and 9 more make 19.
  record.stepsText = std::string("<STEP>\r\n\0\xff</STEP>\r\n", 19);
  return record;
}

JournalRecord Removal(std::string key, std::optional<int32_t> counter = std::nullopt) {
  JournalRecord record;
  record.kind = JournalRecord::Kind::kRemoval;
  record.taskKey = std::move(key);
  record.lastTaskNumber = counter;
  return record;
}

JournalRecord Changed(std::string key) {
  JournalRecord record;
  record.taskKey = std::move(key);
  record.taskText = "<TASK>\r\n";
  return record;
}

// A journal of the pair, one batch per list of records, and where each batch starts.
struct Journal {
  std::string bytes;
  std::vector<uint64_t> starts;

  explicit Journal(const std::vector<std::vector<JournalRecord>>& batches,
                   const PairIdentity& pair = kPair)
      : bytes(JournalHeader(pair)) {
    for (const auto& batch : batches) Append(batch);
  }

  void Append(const std::vector<JournalRecord>& batch) {
    std::vector<std::string> records;
    for (const JournalRecord& record : batch) records.push_back(EncodeRecord(record));
    starts.push_back(bytes.size());
    // A batch is encoded for its journal's header and for the offset it will stand at, which is
    // the size before this append. Encoded for another offset, it would not scan here.
    bytes += EncodeBatch(bytes.substr(0, kJournalHeaderSize), bytes.size(), records);
  }
};

// A journal of three batches, the middle one holding two records.
Journal ThreeBatches() {
  return Journal({{Submitted()},
                  {Removal("000001-Old", 8), Changed("000002-Two")},
                  {Changed("000003-Three")}});
}

// The first two batches of ThreeBatches as one flat list, the way a scan returns them; change both
// functions together.
std::vector<JournalRecord> FirstTwoBatches() {
  return {Submitted(), Removal("000001-Old", 8), Changed("000002-Two")};
}

// Gives nullopt when the scan accepts the bytes, so comparing with an expected offset also fails
// for damage that went unnoticed.
std::optional<uint64_t> DamageAt(const std::string& bytes) {
  try {
    ScanJournal(bytes);
  } catch (const JournalDamage& damage) {
    return damage.offset();
  }
  return std::nullopt;
}

TEST(JournalFormatTest, EveryRecordReadsBackAsItWasWritten) {
  // The counters -1, INT32_MIN and INT32_MAX must come back as they are and a missing one as
  // missing, so no number can stand for "no counter".
  const std::vector<JournalRecord> records = {Submitted(),
                                              Removal("000001-Old"),
                                              Removal("000002-Two", -1),
                                              Changed("000003-Three"),
                                              Removal("000004-Four", INT32_MIN),
                                              Removal("000005-Five", INT32_MAX)};
  const Journal journal({records});
  const JournalScan scan = ScanJournal(journal.bytes);
  EXPECT_EQ(scan.pair, kPair);
  EXPECT_EQ(scan.records, records);
  EXPECT_EQ(scan.goodEnd, journal.bytes.size());
}

TEST(JournalFormatTest, AJournalCutBeforeItsHeaderEndsNamesNoPair) {
  const std::string header = JournalHeader(kPair);
  ASSERT_EQ(header.size(), kJournalHeaderSize);
  for (size_t size = 0; size < header.size(); ++size) {
    const JournalScan scan = ScanJournal(header.substr(0, size));
    EXPECT_EQ(scan.pair, std::nullopt) << size;
    EXPECT_EQ(scan.goodEnd, 0u) << size;
  }
  const JournalScan empty = ScanJournal(header);
  EXPECT_EQ(empty.pair, kPair);
  EXPECT_TRUE(empty.records.empty());
  EXPECT_EQ(empty.goodEnd, kJournalHeaderSize);
}

TEST(JournalFormatTest, AnyByteOfTheHeaderChangedIsDamageAtItsStart) {
  const Journal journal({{Submitted()}});
  for (size_t at = 0; at < kJournalHeaderSize; ++at) {
    std::string bytes = journal.bytes;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    EXPECT_EQ(DamageAt(bytes), 0u) << at;
  }
}

TEST(JournalFormatTest, TheLastBatchCutAtAnyByteIsDroppedWithNothingBefore) {
  const Journal journal = ThreeBatches();
  const uint64_t last = journal.starts.back();
  // The first size keeps no byte of the last batch, so a journal that ends cleanly after two
  // batches is covered too.
  for (uint64_t size = last; size < journal.bytes.size(); ++size) {
    const JournalScan scan = ScanJournal(journal.bytes.substr(0, size));
    EXPECT_EQ(scan.records, FirstTwoBatches()) << size;
    EXPECT_EQ(scan.goodEnd, last) << size;
  }
}

TEST(JournalFormatTest, AnyByteOfTheLastBatchChangedDropsItWithNothingBefore) {
  const Journal journal = ThreeBatches();
  const uint64_t last = journal.starts.back();
  for (uint64_t at = last; at < journal.bytes.size(); ++at) {
    std::string bytes = journal.bytes;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    const JournalScan scan = ScanJournal(bytes);
    EXPECT_EQ(scan.records, FirstTwoBatches()) << at;
    EXPECT_EQ(scan.goodEnd, last) << at;
  }
}

TEST(JournalFormatTest, AnyByteOfABatchInTheMiddleChangedIsDamageAtThatBatch) {
  const Journal journal = ThreeBatches();
  // The flips also hit the batch's length, four little-endian bytes from its fifth byte on. At
  // starts[1] + 7 the flip adds 2^31, so the batch seems to run past the end like a cut-off
  // append; the whole batch behind it must still make this damage.
  for (uint64_t at = journal.starts[1]; at < journal.starts[2]; ++at) {
    std::string bytes = journal.bytes;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x80);
    EXPECT_EQ(DamageAt(bytes), journal.starts[1]) << at;
  }
}

TEST(JournalFormatTest, ABatchOfAnotherCheckpointNeverChecks) {
  const Journal journal = ThreeBatches();
  // The same records, journaled over another pair.
  const Journal other({{Submitted()}, {Changed("000009-Nine")}},
                      IdentityOfPair("<TASK>\r\n", "<STEP>\r\n\r\n"));
  const std::string foreignBatch = other.bytes.substr(other.starts[1]);

  // At the end it is dropped like a cut-off append...
  const JournalScan atEnd = ScanJournal(journal.bytes + foreignBatch);
  EXPECT_EQ(atEnd.goodEnd, journal.bytes.size());
  EXPECT_EQ(atEnd.records.size(), 4u);
  // ...even at the very offset it was written at.
  ASSERT_EQ(journal.starts[1], other.starts[1]);
  EXPECT_EQ(ScanJournal(journal.bytes.substr(0, journal.starts[1]) + foreignBatch).goodEnd,
            journal.starts[1]);
  // In the middle it is damage.
  std::string middle = journal.bytes;
  // The third batch now lies beyond the offset it was encoded for, yet the foreign batch before it
  // must count as damage and not as a droppable end.
  middle.insert(static_cast<size_t>(journal.starts[2]), foreignBatch);
  EXPECT_EQ(DamageAt(middle), journal.starts[2]);
}

TEST(JournalFormatTest, ABatchMovedWithinTheJournalIsDamage) {
  const Journal journal = ThreeBatches();
  const std::string first =
      journal.bytes.substr(journal.starts[0], journal.starts[1] - journal.starts[0]);
  const std::string second =
      journal.bytes.substr(journal.starts[1], journal.starts[2] - journal.starts[1]);
  // Swapping two neighbours keeps their total length, so the third batch stays at its own offset.
  // The moved batches are intact byte for byte; only their places are wrong.
  const std::string swapped = journal.bytes.substr(0, journal.starts[0]) + second + first +
                              journal.bytes.substr(journal.starts[2]);
  EXPECT_EQ(DamageAt(swapped), journal.starts[0]);
}

TEST(JournalFormatTest, AWholeBatchWhoseRecordsDoNotReadIsDamage) {
  std::string removal = EncodeRecord(Removal("000001-Old"));
  const std::string submitted = EncodeRecord(Submitted());
  // The kind is byte 0 of a record and the flags are byte 1, so the cases below replace just those
  // bytes and keep the rest readable.
  const std::vector<std::string> unreadable = {
      "",                                                 // no kind
      "X" + removal.substr(1),                            // an unknown kind
      removal.substr(0, 1) + "\x04" + removal.substr(2),  // an unknown flag
      removal.substr(0, 1) + "\x02" + removal.substr(2),  // a removal naming a file
      std::string("R\0\0\0\0\0", 6),                      // no task key
      removal + "!",                                      // bytes after the record
      submitted.substr(0, submitted.size() - 1),          // a text cut short
  };
  for (size_t i = 0; i < unreadable.size(); ++i) {
    std::string bytes = JournalHeader(kPair);
    // EncodeBatch frames the unreadable record properly, so this is no torn write: even as the
    // last batch it is damage and not dropped. The good record before it does not move the
    // reported offset, which is the start of the batch.
    const std::vector<std::string> records = {EncodeRecord(Changed("000002-Two")), unreadable[i]};
    bytes += EncodeBatch(bytes, bytes.size(), records);
    EXPECT_EQ(DamageAt(bytes), kJournalHeaderSize) << i;
  }
}

}  // namespace
}  // namespace k5
