#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace k5::runner {

// The fixed records between the server and its step runner. Integers are signed 32-bit
// little-endian; text fields are bytes padded on the right with blanks, with no terminator.

inline constexpr size_t kRequestSize = 8;
inline constexpr size_t kStartRecordSize = 1085;
inline constexpr size_t kStartReplySize = 28;
inline constexpr size_t kStatusReplySize = 80;

// Status reply values the server evaluates.
inline constexpr int32_t kResultBusy = 258;
inline constexpr uint8_t kStateEnded = 4;
inline constexpr uint8_t kStateEnding = 5;

// Request codes.
inline constexpr std::string_view kCodeStat = "STAT";
inline constexpr std::string_view kCodeEnd = "END ";
inline constexpr std::string_view kCodeKill = "KILL";
inline constexpr std::string_view kCodeStop = "STOP";
inline constexpr std::string_view kCodeStart = "STRT";
inline constexpr std::string_view kCodePriority = "PRTY";
inline constexpr std::string_view kCodeDiagnostic = "DIAG";

struct Request {
  std::array<char, 4> code{' ', ' ', ' ', ' '};
  int32_t value = 0;
};

struct StartRecord {
  int32_t consoleShowMode = 7;
  int32_t windowLeft = -1;
  int32_t windowTop = -1;
  int32_t windowWidth = -1;
  int32_t windowHeight = -1;
  int32_t bufferWidth = 0;
  int32_t bufferHeight = 0;
  int32_t taskNumber = 0;
  int32_t stepNumber = 0;
  int32_t cpuPriority = 22;
  std::string userName;    // 40
  std::string password;    // 40
  std::string reserved;    // 40, always blanks
  std::string taskName;    // 32
  std::string submitTime;  // 32
  int32_t commandLength = 0;
  int32_t fileRcLength = 0;
  int32_t environLength = 0;
  std::string workDir;     // 256
  std::string outputFile;  // 256
  std::string userFolder;  // 256
  std::string taskId;      // 32
  int32_t taskMaxRc = 0;
  int32_t taskJobRc = 0;
  int32_t stepMinRc = 0;
  int32_t stepMaxRc = 0;
  int32_t repCnt = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t searchBlockSize = 2048;
  int32_t maxSearchSegment = 1024 * 1024;
  int32_t maxLineSize = 256;
  int32_t captureDelay = 200;  // milliseconds; -1 when screen capture is off
  uint8_t osVersionCode = 0;
};

struct StartReply {
  std::array<int32_t, 4> values{};
  std::string text;  // 8
  int32_t last = 0;
};

struct StatusReply {
  std::array<int32_t, 4> head{};
  uint64_t cpuTime1 = 0;  // FILETIME: 100 ns units
  uint64_t cpuTime2 = 0;  // FILETIME: 100 ns units
  int32_t reserved32 = 0;
  int32_t peakMemoryKB = 0;
  int64_t ioCountScaled = 0;  // currency: the count times 10,000
  std::string text;           // 8
  int32_t result = 0;
  std::array<int32_t, 2> reserved{};
  int32_t returnCode = 0;
  uint8_t reserved72 = 0;
  uint8_t usageValid = 0;
  uint8_t state = 0;
  uint8_t reserved75 = 0;
  int32_t textLength = 0;
};

// Widths of the text fields.
inline constexpr size_t kNameWidth = 40;
inline constexpr size_t kShortTextWidth = 32;
inline constexpr size_t kPathWidth = 256;
inline constexpr size_t kReplyTextWidth = 8;

// A FILETIME counts 100 ns units; a currency value holds the number times 10,000.
inline constexpr uint64_t kFileTimeUnitsPerSecond = 10'000'000;
inline constexpr int64_t kCurrencyScale = 10'000;

// The room a runner has for its own words (why a step could not start) in the text of a reply.
inline constexpr int32_t kRunnerNoteRoom = 4096;

// The most text that may follow a status reply of a runner started with the record, which
// both sides keep to: the runner's own words and the end of the step's output, which is never
// longer than the part of the output file the record lets the runner search (MSFS), and none
// while screen capture is off.
int32_t MaxReplyTextLength(const StartRecord& record);

// Beside its pipes the server gives a runner two entries in its environment: the umask for its
// steps (octal), which the runner takes out of it, and the server's process id, which stays in
// the environment of every step, so that the server knows what a lost runner left behind.
inline constexpr std::string_view kStepUmaskVariable = "K5_STEP_UMASK";
inline constexpr std::string_view kServerPidVariable = "K5_SERVER_PID";

// The whole count as a currency value, saturated at the range of the field.
int64_t CurrencyFromCount(int64_t count);
// The currency value as a whole count, halves to even.
int64_t CountFromCurrency(int64_t scaled);

// True when the text fits the field whole.
bool FitsField(std::string_view text, size_t width);
// The text cut to the width without splitting a UTF-8 character, padded with blanks.
std::string FixedField(std::string_view text, size_t width);
// A text field read back: the bytes without their trailing blank padding.
std::string TrimField(std::string_view field);

std::array<uint8_t, kRequestSize> EncodeRequest(const Request& request);
Request DecodeRequest(std::span<const uint8_t, kRequestSize> bytes);
std::array<uint8_t, kStartRecordSize> EncodeStartRecord(const StartRecord& record);
StartRecord DecodeStartRecord(std::span<const uint8_t, kStartRecordSize> bytes);
std::array<uint8_t, kStartReplySize> EncodeStartReply(const StartReply& reply);
StartReply DecodeStartReply(std::span<const uint8_t, kStartReplySize> bytes);
std::array<uint8_t, kStatusReplySize> EncodeStatusReply(const StatusReply& reply);
StatusReply DecodeStatusReply(std::span<const uint8_t, kStatusReplySize> bytes);

// Request helpers. The code is cut or blank-padded to its four characters.
Request MakeRequest(std::string_view code, int32_t value);
std::string_view CodeOf(const Request& request);

}  // namespace k5::runner
