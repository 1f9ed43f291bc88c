// The runner's side of the records: the input is what the server sends, read as the start
// record with its texts, and again as a run of requests. Every record that decodes encodes
// back to its bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "runner/record_codec.h"
#include "runner/start_input.h"

namespace k5::runner {
namespace {

using fuzz::Require;

// The start record's bytes 1080 to 1083 are unused and always written as zero.
constexpr size_t kUnusedAt = 1080;
constexpr size_t kUnusedSize = 4;

// A descriptor that reads the bytes and then end-of-file, as a pipe whose writer has gone.
int BytesToRead(std::span<const uint8_t> bytes) {
  const int fd = memfd_create("start-input", MFD_CLOEXEC);
  Require(fd >= 0, "a memory file can be made");
  Require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the memory file takes the bytes");
  Require(lseek(fd, 0, SEEK_SET) == 0, "the memory file rewinds");
  return fd;
}

size_t TextLength(int32_t length) { return static_cast<size_t>(std::max(length, 0)); }

void ReadStart(std::span<const uint8_t> bytes) {
  const int fd = BytesToRead(bytes);
  const std::optional<StartInput> start = ReadStartInput(fd);
  close(fd);
  if (bytes.size() < kStartRecordSize) {
    Require(!start, "a cut start record is no start");
    return;
  }
  const auto recordBytes = bytes.first<kStartRecordSize>();
  const StartRecord record = DecodeStartRecord(recordBytes);
  const size_t wanted = TextLength(record.commandLength) + TextLength(record.fileRcLength) +
                        TextLength(record.environLength);
  const bool whole = record.commandLength >= 0 && record.fileRcLength >= 0 &&
                     record.environLength >= 0 && bytes.size() - kStartRecordSize >= wanted;
  Require(start.has_value() == whole, "a start is read exactly when all of it is there");

  auto encoded = EncodeStartRecord(record);
  std::copy_n(recordBytes.begin() + kUnusedAt, kUnusedSize, encoded.begin() + kUnusedAt);
  Require(std::equal(encoded.begin(), encoded.end(), recordBytes.begin()),
          "a start record encodes back to its bytes");
  if (!start) return;
  const std::string_view texts(reinterpret_cast<const char*>(bytes.data()) + kStartRecordSize,
                               wanted);
  Require(start->texts.command == texts.substr(0, TextLength(record.commandLength)) &&
              start->texts.fileRc ==
                  texts.substr(start->texts.command.size(), TextLength(record.fileRcLength)) &&
              start->texts.environText ==
                  texts.substr(start->texts.command.size() + start->texts.fileRc.size()),
          "the texts are the bytes after the record, in order");
}

void ReadRequests(std::span<const uint8_t> bytes) {
  for (; bytes.size() >= kRequestSize; bytes = bytes.subspan(kRequestSize)) {
    const auto requestBytes = bytes.first<kRequestSize>();
    const Request request = DecodeRequest(requestBytes);
    Require(CodeOf(request).size() == 4, "a code has four characters");
    const auto encoded = EncodeRequest(request);
    Require(std::equal(encoded.begin(), encoded.end(), requestBytes.begin()),
            "a request encodes back to its bytes");
  }
}

}  // namespace
}  // namespace k5::runner

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  k5::runner::ReadStart(bytes);
  k5::runner::ReadRequests(bytes);
  return 0;
}
