#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace k5::platform {

// A file handed in from outside, opened read-only and read only when it is a regular file
// owned by this process's user. Closed at the latest when the object goes.
class InboundFile final {
 public:
  InboundFile() = default;
  ~InboundFile();
  InboundFile(const InboundFile&) = delete;
  InboundFile& operator=(const InboundFile&) = delete;

  // Opens without following a final link and without blocking, then checks the opened
  // file itself. "" on success, else why it was refused.
  std::string Open(const std::string& path);
  // The length when it was opened.
  int64_t Size() const { return size_; }
  // The file that was opened, whatever its name holds by now.
  FileIdentity Identity() const { return state_.identity; }
  // The opened file as it was when it was opened.
  const FileState& State() const { return state_; }
  // Appends up to `maxBytes` bytes to `bytes`, fewer only at the end of the file.
  // "" on success, else the system's description of the read error.
  std::string ReadAtMost(std::size_t maxBytes, std::string& bytes);
  void Close();

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  FileState state_;
};

}  // namespace k5::platform
