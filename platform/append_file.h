#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5::platform {

// An existing file that one writer extends at its end, each write flushed to the disk before it
// counts. Every failure comes back as the system's description of it; "" is success.
class AppendFile final {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens a regular file for reading and writing, never through a final link.
  std::string Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // True while `path` names the open file itself, not one that took its name since.
  bool StillNamedBy(const std::string& path) const;

  // Replaces `bytes` with the whole file, refusing one of more than `limit` bytes.
  std::string ReadAll(uint64_t limit, std::string& bytes) const;
  // Writes `bytes` at `offset` in one write (repeated only for what a short write left), then
  // flushes the file's data (fdatasync).
  std::string WriteAt(uint64_t offset, std::string_view bytes);
  // Cuts the file to `size` bytes and flushes.
  std::string CutTo(uint64_t size);

 private:
  int fd_ = -1;
};

}  // namespace k5::platform
