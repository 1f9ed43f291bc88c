/*
 * Checks how a start record and the texts after it are read from a pipe. Each test fills a pipe
 * with prepared bytes and closes its write end before reading, so a reader that wants more than
 * was sent meets the end of the input. The cases cover a complete start, starts that are cut short
 * or announce impossible lengths, and the memory taken for a length whose bytes do not come.
 */
#include "runner/start_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "runner/pipe_io.h"
#include "runner/record_codec.h"

namespace k5::runner {
namespace {

// A pipe that holds the bytes and then ends, as when the server has written them and gone.
class SentBytes final {
 public:
  explicit SentBytes(const std::string& bytes) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    read_ = ends[0];
    // Nobody reads yet, so the bytes must fit into the pipe's buffer; a longer text would block
    // here.
    const bool written = WriteAll(ends[1], bytes.data(), bytes.size());
    // With the write end still open, a reader asking for more than was sent would wait forever.
    close(ends[1]);
    if (!written) throw std::runtime_error("the pipe did not take the bytes");
  }
  ~SentBytes() { close(read_); }
  SentBytes(const SentBytes&) = delete;
  SentBytes& operator=(const SentBytes&) = delete;

  int fd() const { return read_; }

 private:
  int read_ = -1;
};

std::string RecordBytes(int32_t command, int32_t fileRc, int32_t environ) {
  StartRecord record;
  record.taskNumber = 12;
  record.commandLength = command;
  record.fileRcLength = fileRc;
  record.environLength = environ;
  const auto bytes = EncodeStartRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

TEST(StartInput, ReadsTheRecordAndTheTextsItAnnounces) {
  // The lengths 5, 2 and 3 alone divide the run of characters into "ls -l", "rc" and "A=1"; no
  // separator stands between them.
  const SentBytes sent(RecordBytes(5, 2, 3) + "ls -lrcA=1");
  const std::optional<StartInput> start = ReadStartInput(sent.fd());
  ASSERT_TRUE(start);
  EXPECT_EQ(start->record.taskNumber, 12);
  EXPECT_EQ(start->texts.command, "ls -l");
  EXPECT_EQ(start->texts.fileRc, "rc");
  EXPECT_EQ(start->texts.environText, "A=1");
}

TEST(StartInput, AnIncompleteStartIsNone) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // "text cut" announces 5 + 2 + 3 = 10 bytes of text and sends 9, so only the last text is short,
  // by one byte.
  const Case cases[] = {
      {"record cut", RecordBytes(0, 0, 0).substr(0, kStartRecordSize - 1)},
      {"text cut", RecordBytes(5, 2, 3) + "ls -lrcA="},
      {"negative length", RecordBytes(5, -1, 0) + "ls -l"},
      {"length far beyond the bytes",
       RecordBytes(std::numeric_limits<int32_t>::max(), 0, 0) + "ls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SentBytes sent(c.bytes);
    EXPECT_FALSE(ReadStartInput(sent.fd()));
  }
}

// A length is only a claim: memory must not be taken for bytes that never come.
TEST(StartInput, AnnouncedLengthTakesNoMemoryAheadOfTheBytes) {
  const SentBytes sent("ls -l");
  std::string text;
  EXPECT_FALSE(ReadText(sent.fd(), std::numeric_limits<int32_t>::max(), text));
  // Five bytes came against a claim of 2147483647; a capacity below 1 MiB shows that the buffer
  // was not sized from the claim.
  EXPECT_LT(text.capacity(), size_t{1} << 20);
}

}  // namespace
}  // namespace k5::runner
