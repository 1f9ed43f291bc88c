#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace k5 {

// The working copy of a running task's report, open from the start of the run's first step
// until the run ends. Blocks are appended to it; the report file is rewritten from it.
class ActiveReport final {
 public:
  // Opens (creating when missing) the file for reading and writing; false on failure.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Writes the bytes at the end of the file; flushed, so the file on disk is current.
  bool Append(std::string_view text);
  // Writes the bytes over the file from the 0-based byte offset on; flushed.
  bool WriteAt(int64_t offset, std::string_view text);
  // The whole content from its first byte.
  bool ReadAll(std::string& content);
  void Close();
  // Why the last call that gave false failed.
  const std::error_code& LastError() const { return lastError_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  bool Fail(int code);
  bool WriteFrom(int whence, int64_t offset, std::string_view text);

  std::unique_ptr<std::FILE, Closer> file_;
  std::error_code lastError_;
};

}  // namespace k5
