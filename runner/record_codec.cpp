/*
 * Converts requests, start records and replies to and from byte arrays of fixed size. Each encoder
 * and its decoder name the same byte offsets, so a field can only be moved in both at once.
 * Numbers are stored lowest byte first and texts are padded with blanks, while bytes no field
 * covers stay zero. Helpers beside them cut texts to a field's width and convert the counts and
 * lengths that go into the replies.
 */
#include "runner/record_codec.h"

#include <algorithm>
#include <limits>

namespace k5::runner {
namespace {

// Writes fields into a fixed record at their offsets.
template <size_t N>
class RecordWriter {
 public:
  // A negative value goes out in two's complement: -2 becomes FE FF FF FF.
  void Int(size_t offset, int32_t value) { Unsigned(offset, static_cast<uint32_t>(value), 4); }
  void Int64(size_t offset, uint64_t value) { Unsigned(offset, value, 8); }
  void Byte(size_t offset, uint8_t value) { bytes_[offset] = value; }
  // Fills the full width: a short text is followed by blanks, not zeros, and a long one is cut.
  // Offset plus width must lie within the record.
  void Text(size_t offset, size_t width, std::string_view text) {
    const std::string field = FixedField(text, width);
    std::copy(field.begin(), field.end(), bytes_.begin() + offset);
  }
  const std::array<uint8_t, N>& bytes() const { return bytes_; }

 private:
  // Shifts make the byte order independent of the machine: 0x01020304 in four bytes is 04 03 02
  // 01.
  void Unsigned(size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  std::array<uint8_t, N> bytes_{};
};

// Reads fields of a fixed record at their offsets.
template <size_t N>
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t, N> bytes) : bytes_(bytes) {}

  int32_t Int(size_t offset) const { return static_cast<int32_t>(Unsigned(offset, 4)); }
  uint64_t Int64(size_t offset) const { return Unsigned(offset, 8); }
  uint8_t Byte(size_t offset) const { return bytes_[offset]; }
  std::string Text(size_t offset, size_t width) const {
    return TrimField(
        std::string_view(reinterpret_cast<const char*>(bytes_.data()) + offset, width));
  }

 private:
  uint64_t Unsigned(size_t offset, size_t width) const {
    uint64_t value = 0;
    // Each byte is widened to 64 bits first; shifting an int by 32 or more would be undefined.
    for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes_[offset + i]} << (8 * i);
    return value;
  }

  // Only a view, so the caller's bytes must outlive the reader.
  std::span<const uint8_t, N> bytes_;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes in the UTF-8 character that this lead byte starts; 0 when it starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  // Bytes from 0xF8 up miss the test above and give 0 here.
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 0;
  if (lead >= 0xC0) return 2;
  return 0;
}

// Moves a cut that falls inside a UTF-8 character back to that character's start. Bytes that
// are no UTF-8 (an 8-bit code page) are cut where the width says.
size_t CharacterBoundary(std::string_view text, size_t cut) {
  // text[cut] is the first byte left out, so cut must be less than the text's size. If that byte
  // continues nothing, the cut already lies between characters.
  if (!IsContinuation(static_cast<unsigned char>(text[cut]))) return cut;
  // A UTF-8 character has at most three continuation bytes, so its lead byte is no further back
  // than that.
  for (size_t back = 1; back <= 3 && back <= cut; ++back) {
    const auto byte = static_cast<unsigned char>(text[cut - back]);
    if (IsContinuation(byte)) continue;
    // The character must reach past the cut: a three-byte lead two bytes back does, as 3 > 2, and
    // the cut moves to it. Otherwise the continuation byte belongs to no character and the cut
    // stays.
    return SequenceLength(byte) > back ? cut - back : cut;
  }
  return cut;
}

}  // namespace

bool FitsField(std::string_view text, size_t width) { return text.size() <= width; }

std::string FixedField(std::string_view text, size_t width) {
  // With width 4, "abcé" has five bytes and é starts at byte 3, so the field becomes "abc" and one
  // blank.
  const size_t cut = text.size() > width ? CharacterBoundary(text, width) : text.size();
  std::string field(text.substr(0, cut));
  field.resize(width, ' ');
  return field;
}

// Only trailing blanks are removed, so a text that ended in blanks of its own does not come back
// from a field unchanged. A field of nothing but blanks gives an empty text.
std::string TrimField(std::string_view field) {
  const size_t end = field.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1));
}

int32_t MaxReplyTextLength(const StartRecord& record) {
  // Counted in 64 bits, so that adding the note room to a segment near the int32 maximum cannot
  // overflow before the limit is applied. A negative delay means that no output is sent, which
  // leaves the note room alone.
  const int64_t output =
      record.captureDelay < 0 ? 0 : std::max<int64_t>(record.maxSearchSegment, 0);
  return static_cast<int32_t>(
      std::min<int64_t>(kRunnerNoteRoom + output, std::numeric_limits<int32_t>::max()));
}

int64_t CurrencyFromCount(int64_t count) {
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / kCurrencyScale;
  // Limited before the multiplication, so the product always fits; counts beyond the limit
  // saturate.
  return std::clamp(count, -kLimit, kLimit) * kCurrencyScale;
}

int64_t CountFromCurrency(int64_t scaled) {
  int64_t whole = scaled / kCurrencyScale;
  const int64_t rest = scaled % kCurrencyScale;
  const int64_t twice = 2 * (rest < 0 ? -rest : rest);
  // Division cuts toward zero, so rounding must move away from it. The sign comes from the rest
  // because the whole part can be 0: -0.7 times the scale has to become -1.
  const int64_t away = rest < 0 ? -1 : 1;
  if (twice > kCurrencyScale || (twice == kCurrencyScale && whole % 2 != 0)) whole += away;
  return whole;
}

std::array<uint8_t, kRequestSize> EncodeRequest(const Request& request) {
  RecordWriter<kRequestSize> out;
  out.Text(0, 4, CodeOf(request));
  out.Int(4, request.value);
  return out.bytes();
}

Request DecodeRequest(std::span<const uint8_t, kRequestSize> bytes) {
  Request request;
  // Copied byte for byte, since reading it as a text field would trim trailing blanks from the
  // code.
  std::copy(bytes.begin(), bytes.begin() + 4, request.code.begin());
  request.value = RecordReader<kRequestSize>(bytes).Int(4);
  return request;
}

std::array<uint8_t, kStartRecordSize> EncodeStartRecord(const StartRecord& record) {
  RecordWriter<kStartRecordSize> out;
  out.Int(0, record.consoleShowMode);
  out.Int(4, record.windowLeft);
  out.Int(8, record.windowTop);
  out.Int(12, record.windowWidth);
  out.Int(16, record.windowHeight);
  out.Int(20, record.bufferWidth);
  out.Int(24, record.bufferHeight);
  out.Int(28, record.taskNumber);
  out.Int(32, record.stepNumber);
  out.Int(36, record.cpuPriority);
  out.Text(40, kNameWidth, record.userName);
  out.Text(80, kNameWidth, record.password);
  out.Text(120, kNameWidth, record.reserved);
  out.Text(160, kShortTextWidth, record.taskName);
  out.Text(192, kShortTextWidth, record.submitTime);
  // Only the three lengths go into the record; the texts they measure are not written here.
  out.Int(224, record.commandLength);
  out.Int(228, record.fileRcLength);
  out.Int(232, record.environLength);
  out.Text(236, kPathWidth, record.workDir);
  out.Text(492, kPathWidth, record.outputFile);
  out.Text(748, kPathWidth, record.userFolder);
  out.Text(1004, kShortTextWidth, record.taskId);
  out.Int(1036, record.taskMaxRc);
  out.Int(1040, record.taskJobRc);
  out.Int(1044, record.stepMinRc);
  out.Int(1048, record.stepMaxRc);
  out.Int(1052, record.repCnt);
  out.Int(1056, record.reserved1);
  out.Int(1060, record.reserved2);
  out.Int(1064, record.searchBlockSize);
  out.Int(1068, record.maxSearchSegment);
  out.Int(1072, record.maxLineSize);
  out.Int(1076, record.captureDelay);
  // 1080 to 1083 stay zero.
  out.Byte(1084, record.osVersionCode);
  return out.bytes();
}

// Numbers are passed on as they stand, negative lengths included; no range is checked here.
StartRecord DecodeStartRecord(std::span<const uint8_t, kStartRecordSize> bytes) {
  const RecordReader<kStartRecordSize> in(bytes);
  StartRecord record;
  record.consoleShowMode = in.Int(0);
  record.windowLeft = in.Int(4);
  record.windowTop = in.Int(8);
  record.windowWidth = in.Int(12);
  record.windowHeight = in.Int(16);
  record.bufferWidth = in.Int(20);
  record.bufferHeight = in.Int(24);
  record.taskNumber = in.Int(28);
  record.stepNumber = in.Int(32);
  record.cpuPriority = in.Int(36);
  record.userName = in.Text(40, kNameWidth);
  record.password = in.Text(80, kNameWidth);
  record.reserved = in.Text(120, kNameWidth);
  record.taskName = in.Text(160, kShortTextWidth);
  record.submitTime = in.Text(192, kShortTextWidth);
  record.commandLength = in.Int(224);
  record.fileRcLength = in.Int(228);
  record.environLength = in.Int(232);
  record.workDir = in.Text(236, kPathWidth);
  record.outputFile = in.Text(492, kPathWidth);
  record.userFolder = in.Text(748, kPathWidth);
  record.taskId = in.Text(1004, kShortTextWidth);
  record.taskMaxRc = in.Int(1036);
  record.taskJobRc = in.Int(1040);
  record.stepMinRc = in.Int(1044);
  record.stepMaxRc = in.Int(1048);
  record.repCnt = in.Int(1052);
  record.reserved1 = in.Int(1056);
  record.reserved2 = in.Int(1060);
  record.searchBlockSize = in.Int(1064);
  record.maxSearchSegment = in.Int(1068);
  record.maxLineSize = in.Int(1072);
  record.captureDelay = in.Int(1076);
  record.osVersionCode = in.Byte(1084);
  return record;
}

std::array<uint8_t, kStartReplySize> EncodeStartReply(const StartReply& reply) {
  RecordWriter<kStartReplySize> out;
  // Four bytes each from offset 0; more than four values would run into the text at 16.
  for (size_t i = 0; i < reply.values.size(); ++i) out.Int(4 * i, reply.values[i]);
  out.Text(16, kReplyTextWidth, reply.text);
  out.Int(24, reply.last);
  return out.bytes();
}

StartReply DecodeStartReply(std::span<const uint8_t, kStartReplySize> bytes) {
  const RecordReader<kStartReplySize> in(bytes);
  StartReply reply;
  for (size_t i = 0; i < reply.values.size(); ++i) reply.values[i] = in.Int(4 * i);
  reply.text = in.Text(16, kReplyTextWidth);
  reply.last = in.Int(24);
  return reply;
}

std::array<uint8_t, kStatusReplySize> EncodeStatusReply(const StatusReply& reply) {
  RecordWriter<kStatusReplySize> out;
  for (size_t i = 0; i < reply.head.size(); ++i) out.Int(4 * i, reply.head[i]);
  out.Int64(16, reply.cpuTime1);
  out.Int64(24, reply.cpuTime2);
  out.Int(32, reply.reserved32);
  out.Int(36, reply.peakMemoryKB);
  // The signed count travels as its bit pattern, and the decoder casts it back, so a negative one
  // survives.
  out.Int64(40, static_cast<uint64_t>(reply.ioCountScaled));
  out.Text(48, kReplyTextWidth, reply.text);
  out.Int(56, reply.result);
  // Reserved fields are carried in both directions, so they keep their values when a decoded reply
  // is encoded again.
  out.Int(60, reply.reserved[0]);
  out.Int(64, reply.reserved[1]);
  out.Int(68, reply.returnCode);
  out.Byte(72, reply.reserved72);
  out.Byte(73, reply.usageValid);
  out.Byte(74, reply.state);
  out.Byte(75, reply.reserved75);
  out.Int(76, reply.textLength);
  return out.bytes();
}

StatusReply DecodeStatusReply(std::span<const uint8_t, kStatusReplySize> bytes) {
  const RecordReader<kStatusReplySize> in(bytes);
  StatusReply reply;
  for (size_t i = 0; i < reply.head.size(); ++i) reply.head[i] = in.Int(4 * i);
  reply.cpuTime1 = in.Int64(16);
  reply.cpuTime2 = in.Int64(24);
  reply.reserved32 = in.Int(32);
  reply.peakMemoryKB = in.Int(36);
  reply.ioCountScaled = static_cast<int64_t>(in.Int64(40));
  reply.text = in.Text(48, kReplyTextWidth);
  reply.result = in.Int(56);
  reply.reserved = {in.Int(60), in.Int(64)};
  reply.returnCode = in.Int(68);
  reply.reserved72 = in.Byte(72);
  reply.usageValid = in.Byte(73);
  reply.state = in.Byte(74);
  reply.reserved75 = in.Byte(75);
  reply.textLength = in.Int(76);
  return reply;
}

Request MakeRequest(std::string_view code, int32_t value) {
  Request request;
  // A code longer than the array is cut; a shorter one leaves the remaining characters as Request
  // initialises them.
  std::copy_n(code.begin(), std::min(code.size(), request.code.size()), request.code.begin());
  request.value = value;
  return request;
}

// The view points into the request and must not outlive it. It spans the whole array, padding
// included.
std::string_view CodeOf(const Request& request) {
  return std::string_view(request.code.data(), request.code.size());
}

}  // namespace k5::runner
