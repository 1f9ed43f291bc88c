/*
 * Holds one file open as a stdio stream and serves appends, overwrites and full reads through it.
 * Append and WriteAt share WriteFrom, which positions, writes and flushes. Failures pass through
 * Fail, which keeps the code for LastError; without a successful Open the calls give EBADF.
 */
#include "core/files/active_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace k5 {

bool ActiveReport::Fail(int code) {
  // A stdio call may fail and leave errno at 0, which would read as success, so EIO stands in.
  lastError_ = std::error_code(code != 0 ? code : EIO, std::generic_category());
  return false;
}

bool ActiveReport::Open(const std::string& path) {
  Close();
  // A link planted at the path is not followed.
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  // An existing report keeps its content, as nothing truncates it. O_EXCL makes the second open
  // fail if something has appeared at the path since the first.
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return Fail(errno);
  std::FILE* file = ::fdopen(fd, "r+b");
  if (file == nullptr) {
    // Saved first, since close may change errno.
    const int code = errno;
    ::close(fd);
    return Fail(code);
  }
  file_.reset(file);
  return true;
}

bool ActiveReport::WriteFrom(int whence, int64_t offset, std::string_view text) {
  if (!file_) return Fail(EBADF);
  errno = 0;
  // A stream open for update needs a reposition when it turns from reading to writing, so this
  // seek also lets a write follow ReadAll.
  if (std::fseek(file_.get(), static_cast<long>(offset), whence) != 0) return Fail(errno);
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
      std::fflush(file_.get()) != 0) {
    return Fail(errno);
  }
  return true;
}

bool ActiveReport::Append(std::string_view text) { return WriteFrom(SEEK_END, 0, text); }

bool ActiveReport::WriteAt(int64_t offset, std::string_view text) {
  if (offset < 0) return Fail(EINVAL);
  return WriteFrom(SEEK_SET, offset, text);
}

bool ActiveReport::ReadAll(std::string& content) {
  if (!file_) return Fail(EBADF);
  errno = 0;
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0) return Fail(errno);
  std::string text;
  char buffer[8192];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file_.get())) > 0) text.append(buffer, got);
  if (std::ferror(file_.get())) {
    std::clearerr(file_.get());
    return Fail(errno);
  }
  // Handed over only after a complete read, so a failure leaves the caller's string as it was.
  content = std::move(text);
  return true;
}

void ActiveReport::Close() { file_.reset(); }

}  // namespace k5
