/*
 * Checks the fixed-size records and their field helpers byte by byte. Layout builds the expected
 * bytes from literal offsets, Differences compares them with the encoder's output, and the
 * round-trip tests decode the same bytes and encode them again. The sample functions supply the
 * records that the layout and round-trip tests share, so changing a sample value means changing
 * the literals in both. Table-driven tests then cover requests, text cutting, the reply text bound
 * and the scaled counts.
 */
#include "runner/record_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace k5::runner {
namespace {

// Expected bytes laid out from the record tables, independently of the encoder.
class Layout {
 public:
  // Starts from zeros, so an offset that a test leaves unset is expected to be zero in the encoded
  // record too.
  explicit Layout(size_t size) : bytes_(size, 0) {}

  // Writes the low byte first. The cast to unsigned keeps the two's complement bits, so -2 in four
  // bytes becomes FE FF FF FF; a 64-bit field needs width 8. An offset outside the record throws
  // through at().
  Layout& Int(size_t offset, int64_t value, size_t width = 4) {
    const auto bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < width; ++i)
      bytes_.at(offset + i) = static_cast<uint8_t>(bits >> (8 * i));
    return *this;
  }
  // Pads with blanks, not zeros, and cuts a text longer than the width.
  Layout& Text(size_t offset, size_t width, const std::string& text) {
    for (size_t i = 0; i < width; ++i) bytes_.at(offset + i) = i < text.size() ? text[i] : ' ';
    return *this;
  }
  Layout& Byte(size_t offset, uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Every offset whose byte differs, so one wrong field names itself.
template <size_t N>
std::string Differences(const std::array<uint8_t, N>& actual, const std::vector<uint8_t>& want) {
  // Stays empty when the first N bytes agree, which is why the tests compare the result with "".
  // An expected layout shorter than N throws at want.at(i).
  std::string list;
  for (size_t i = 0; i < N; ++i) {
    if (actual[i] != want.at(i)) {
      list += "offset " + std::to_string(i) + ": " + std::to_string(actual[i]) + " instead of " +
              std::to_string(want[i]) + "\n";
    }
  }
  return list;
}

StartRecord SampleStartRecord() {
  StartRecord record;
  record.consoleShowMode = 7;
  record.windowLeft = -2;
  record.windowTop = -3;
  record.windowWidth = -4;
  record.windowHeight = -5;
  record.bufferWidth = 600;
  record.bufferHeight = 800;
  record.taskNumber = 42;
  record.stepNumber = 3;
  record.cpuPriority = 22;
  record.userName = "jsmith";
  record.password = "secret";
  record.taskName = "Backup";
  record.submitTime = "2024-05-06 07:08:09";
  record.commandLength = 11;
  record.fileRcLength = 0;
  record.environLength = 70'000;
  record.workDir = "/q/work";
  record.outputFile = "/q/Dom/jsmith/Backup/000042/Step3.txt";
  record.userFolder = "/q/Dom/jsmith/";
  record.taskId = "000042";
  record.taskMaxRc = 8;
  record.taskJobRc = 1;
  record.stepMinRc = -9;
  record.stepMaxRc = 99;
  record.repCnt = 2;
  record.searchBlockSize = 2048;
  record.maxSearchSegment = 1024 * 1024;
  record.maxLineSize = 256;
  record.captureDelay = -1;
  record.osVersionCode = 6;
  return record;
}

TEST(RecordCodecTest, StartRecordHasEveryFieldAtItsOffset) {
  Layout want(kStartRecordSize);
  // Offsets 1056 to 1063 and 1080 to 1083 are not set in this layout, so they must come out as
  // zero.
  want.Int(0, 7).Int(4, -2).Int(8, -3).Int(12, -4).Int(16, -5).Int(20, 600).Int(24, 800);
  want.Int(28, 42).Int(32, 3).Int(36, 22);
  // The field at 120 has no value in the sample, and an empty text still has to fill its 40 bytes
  // with blanks.
  want.Text(40, 40, "jsmith").Text(80, 40, "secret").Text(120, 40, "");
  want.Text(160, 32, "Backup").Text(192, 32, "2024-05-06 07:08:09");
  // 70'000 is 0x00011170, so offset 232 holds 70 11 01 00.
  want.Int(224, 11).Int(228, 0).Int(232, 70'000);
  want.Text(236, 256, "/q/work").Text(492, 256, "/q/Dom/jsmith/Backup/000042/Step3.txt");
  want.Text(748, 256, "/q/Dom/jsmith/").Text(1004, 32, "000042");
  want.Int(1036, 8).Int(1040, 1).Int(1044, -9).Int(1048, 99).Int(1052, 2);
  want.Int(1064, 2048).Int(1068, 1024 * 1024).Int(1072, 256).Int(1076, -1);
  want.Byte(1084, 6);

  const auto bytes = EncodeStartRecord(SampleStartRecord());
  EXPECT_EQ(Differences(bytes, want.bytes()), "");
  // Spot checks in plain hex: the environment length, and the capture delay of -1.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 232, bytes.begin() + 236),
            (std::vector<uint8_t>{0x70, 0x11, 0x01, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1076, bytes.begin() + 1080),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(RecordCodecTest, StartRecordReadsBackToTheSameFields) {
  const auto bytes = EncodeStartRecord(SampleStartRecord());
  const StartRecord decoded = DecodeStartRecord(bytes);
  EXPECT_EQ(decoded.userName, "jsmith");
  EXPECT_EQ(decoded.outputFile, "/q/Dom/jsmith/Backup/000042/Step3.txt");
  EXPECT_EQ(decoded.stepMinRc, -9);
  EXPECT_EQ(decoded.environLength, 70'000);
  EXPECT_EQ(decoded.osVersionCode, 6);
  // Encoding the decoded record again also covers the fields not compared one by one above: a
  // value lost in decoding would change the bytes.
  EXPECT_EQ(EncodeStartRecord(decoded), bytes);
}

TEST(RecordCodecTest, StartRecordTextsAreCutAtTheirWidth) {
  StartRecord record;
  // 45 characters go into a 40-byte field and 40 into a 32-byte one, so the excess is dropped
  // without an error. The unset password comes back as "", because the blanks that fill its field
  // are trimmed on decoding.
  record.userName = std::string(45, 'u');
  record.taskId = std::string(40, '9');
  const StartRecord decoded = DecodeStartRecord(EncodeStartRecord(record));
  EXPECT_EQ(decoded.userName, std::string(40, 'u'));
  EXPECT_EQ(decoded.password, "");
  EXPECT_EQ(decoded.taskId, std::string(32, '9'));
}

struct RequestCase {
  std::string code;
  int32_t value;
  std::vector<uint8_t> bytes;
};

// The code takes exactly four bytes: "AB" is padded with two blanks and "STATUS" is cut to "STAT".
// The value follows with its low byte first, so 0x01020304 ends as 04 03 02 01.
TEST(RecordCodecTest, RequestIsTheCodeAndValueInEightBytes) {
  const std::vector<RequestCase> cases = {
      {"END ", 0, {0x45, 0x4E, 0x44, 0x20, 0x00, 0x00, 0x00, 0x00}},
      {"STAT", 45, {0x53, 0x54, 0x41, 0x54, 0x2D, 0x00, 0x00, 0x00}},
      {"PRTY", -1, {0x50, 0x52, 0x54, 0x59, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"DIAG", 0x01020304, {0x44, 0x49, 0x41, 0x47, 0x04, 0x03, 0x02, 0x01}},
      {"AB", 0, {0x41, 0x42, 0x20, 0x20, 0x00, 0x00, 0x00, 0x00}},
      {"STATUS", 0, {0x53, 0x54, 0x41, 0x54, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const RequestCase& c : cases) {
    const auto bytes = EncodeRequest(MakeRequest(c.code, c.value));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.bytes) << c.code;
    const Request decoded = DecodeRequest(bytes);
    // Compares bytes instead of the code text, since a padded or cut code need not equal the one
    // passed in.
    EXPECT_EQ(EncodeRequest(decoded), bytes) << c.code;
    EXPECT_EQ(decoded.value, c.value) << c.code;
  }
}

StatusReply SampleStatusReply() {
  StatusReply reply;
  reply.head = {1, -2, 3, -4};
  reply.cpuTime1 = 0x8000'0001'0000'0002ULL;  // low 32 bits first, the top bit kept
  reply.cpuTime2 = 36'000'000'000ULL;         // one hour in 100 ns units
  reply.reserved32 = -7;
  reply.peakMemoryKB = 123'456;
  // The field holds the count times 10'000, so -5 is stored as -50'000, the number the layout test
  // expects at offset 40.
  reply.ioCountScaled = CurrencyFromCount(-5);
  reply.text = "tail";
  reply.result = kResultBusy;
  reply.reserved = {11, -12};
  reply.returnCode = -1;
  reply.reserved72 = 'x';
  reply.usageValid = 1;
  reply.state = kStateEnding;
  reply.reserved75 = 0xFF;
  reply.textLength = 5000;
  return reply;
}

TEST(RecordCodecTest, StatusReplyHasEveryFieldAtItsOffset) {
  Layout want(kStatusReplySize);
  want.Int(0, 1).Int(4, -2).Int(8, 3).Int(12, -4);
  // The cast to a signed type only satisfies Int's parameter; the bits are unchanged, so offset 16
  // starts with 02 00 00 00 and ends with 01 00 00 80.
  want.Int(16, static_cast<int64_t>(0x8000'0001'0000'0002ULL), 8).Int(24, 36'000'000'000LL, 8);
  want.Int(32, -7).Int(36, 123'456).Int(40, -50'000, 8).Text(48, 8, "tail");
  // The busy result is spelled out as 258 here, and the ending state as 5 below, so a changed
  // constant fails this test even though encoder and decoder would still agree with each other.
  want.Int(56, 258).Int(60, 11).Int(64, -12).Int(68, -1);
  want.Byte(72, 'x').Byte(73, 1).Byte(74, 5).Byte(75, 0xFF).Int(76, 5000);
  EXPECT_EQ(Differences(EncodeStatusReply(SampleStatusReply()), want.bytes()), "");
}

TEST(RecordCodecTest, StatusReplyRoundTrips) {
  const auto bytes = EncodeStatusReply(SampleStatusReply());
  const StatusReply decoded = DecodeStatusReply(bytes);
  EXPECT_EQ(decoded.cpuTime1, 0x8000'0001'0000'0002ULL);
  EXPECT_EQ(decoded.cpuTime2, 36'000'000'000ULL);
  EXPECT_EQ(decoded.peakMemoryKB, 123'456);
  EXPECT_EQ(CountFromCurrency(decoded.ioCountScaled), -5);
  EXPECT_EQ(decoded.text, "tail");
  EXPECT_EQ(decoded.result, kResultBusy);
  EXPECT_EQ(decoded.returnCode, -1);
  EXPECT_EQ(decoded.usageValid, 1);
  EXPECT_EQ(decoded.state, kStateEnding);
  EXPECT_EQ(decoded.textLength, 5000);
  EXPECT_EQ(EncodeStatusReply(decoded), bytes);
}

// The text field is eight bytes wide, so "VIDOZA" is followed by two blanks and the last number
// starts at 24.
TEST(RecordCodecTest, StartReplyRoundTrips) {
  StartReply reply;
  reply.values = {1, 2, -3, 4};
  reply.text = "VIDOZA";
  reply.last = -5;
  const auto bytes = EncodeStartReply(reply);
  Layout want(kStartReplySize);
  want.Int(0, 1).Int(4, 2).Int(8, -3).Int(12, 4).Text(16, 8, "VIDOZA").Int(24, -5);
  EXPECT_EQ(Differences(bytes, want.bytes()), "");
  const StartReply decoded = DecodeStartReply(bytes);
  EXPECT_EQ(decoded.values, reply.values);
  EXPECT_EQ(decoded.text, "VIDOZA");
  EXPECT_EQ(decoded.last, -5);
}

struct FieldCase {
  std::string text;
  size_t width;
  std::string field;
};

// The width counts bytes. When the cut would split a character, the whole character is dropped and
// blanks fill the gap: "abcd" plus a two-byte character in 5 bytes keeps "abcd" and one blank.
// Bytes that do not form UTF-8 are cut plainly at the width, so such text is not shortened
// further.
TEST(RecordCodecTest, FixedFieldCutsBeforeAUtf8CharacterThatWouldNotFit) {
  const std::vector<FieldCase> cases = {
      {"abc", 5, "abc  "},
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "abcde"},
      {"", 3, "   "},
      {"abc\xC3\xA9", 5, "abc\xC3\xA9"},  // a two-byte character that just fits
      {"abcd\xC3\xA9", 5, "abcd "},       // ... and one that does not
      {"ab\xE2\x82\xAC", 4, "ab  "},      // three bytes, cut after the second
      {"a\xF0\x9F\x98\x80z", 4, "a   "},  // four bytes, cut after the third
      {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
      {"\xE9\xE9\xE9\xE9\xE9", 4, "\xE9\xE9\xE9\xE9"},  // 8-bit text, not UTF-8
      {"abc\x80\x80\x80", 4, "abc\x80"},                // stray continuation bytes
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(FixedField(c.text, c.width), c.field) << c.text << " in " << c.width;
    // Fitting is a matter of bytes as well: three letters and one two-byte character fill a width
    // of 5 exactly.
    EXPECT_EQ(FitsField(c.text, c.width), c.text.size() <= c.width) << c.text;
  }
}

TEST(RecordCodecTest, TrimFieldDropsOnlyTrailingBlanks) {
  EXPECT_EQ(TrimField("ab  "), "ab");
  // The leading blank belongs to the text and has to survive.
  EXPECT_EQ(TrimField(" a b "), " a b");
  EXPECT_EQ(TrimField("    "), "");
  EXPECT_EQ(TrimField(""), "");
}

// A stored value and the whole count it must be read as, rounding included.
struct CurrencyCase {
  int64_t scaled;
  int64_t count;
};

TEST(RecordCodecTest, ReplyTextIsBoundByTheSegmentTheRecordLetsTheRunnerSearch) {
  struct Case {
    int32_t segment;
    int32_t captureDelay;
    int32_t bound;
  };
  // The bound is the segment plus 4096 bytes: 1'048'576 + 4096 = 1'052'672. A capture delay of -1
  // or a segment of zero or less leaves just the 4096, while a delay of 0 still counts the
  // segment. At the largest int32 segment the sum would overflow, so the bound stops at that
  // maximum.
  const std::vector<Case> cases = {
      {1024 * 1024, 200, 1024 * 1024 + 4096},
      {1024 * 1024, 0, 1024 * 1024 + 4096},
      {1024 * 1024, -1, 4096},
      {0, 200, 4096},
      {-5, 200, 4096},
      {std::numeric_limits<int32_t>::max(), 200, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    StartRecord record;
    record.maxSearchSegment = c.segment;
    record.captureDelay = c.captureDelay;
    EXPECT_EQ(MaxReplyTextLength(record), c.bound) << c.segment << " " << c.captureDelay;
  }
}

TEST(RecordCodecTest, CurrencyHoldsTheCountTimesTenThousand) {
  EXPECT_EQ(CurrencyFromCount(5), 50'000);
  EXPECT_EQ(CurrencyFromCount(-3), -30'000);
  // Multiplying this count would overflow, so the result is held at the largest multiple of 10'000
  // that fits in 64 bits.
  EXPECT_EQ(CurrencyFromCount(std::numeric_limits<int64_t>::max()),
            std::numeric_limits<int64_t>::max() / kCurrencyScale * kCurrencyScale);
  // Halves round to the even count: 25'000 is 2.5 and gives 2, 35'000 is 3.5 and gives 4, and the
  // negative values mirror them. Just past a half, 15'001 rounds up to 2; just below, 14'999 falls
  // to 1.
  const std::vector<CurrencyCase> cases = {
      {50'000, 5}, {25'000, 2}, {35'000, 4}, {15'001, 2}, {14'999, 1}, {-25'000, -2}, {-35'000, -4},
  };
  for (const CurrencyCase& c : cases) EXPECT_EQ(CountFromCurrency(c.scaled), c.count) << c.scaled;
}

}  // namespace
}  // namespace k5::runner
