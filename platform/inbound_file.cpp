/*
 * Opens a file, checks the descriptor and hands out its bytes in order. Open stores the descriptor
 * before the checks, so each refusal goes through Close, which puts the object back to its empty
 * state. Size and state are filled in only after the last check has passed.
 */
#include "platform/inbound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace k5::platform {

namespace {

std::string SystemErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

InboundFile::~InboundFile() { Close(); }

std::string InboundFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SystemErrorText(errno);
  fd_ = fd;
  // Checked on the descriptor: the name may point elsewhere by now.
  struct stat facts {};
  if (::fstat(fd_, &facts) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    Close();
    return SystemErrorText(error);
  }
  if (!S_ISREG(facts.st_mode)) {
    Close();
    return "Not a regular file.";
  }
  if (facts.st_uid != ::geteuid()) {
    Close();
    return "Not owned by the server's user.";
  }
  // Non-blocking mode was needed only for the open, so it is cleared before the file is read.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    Close();
    return SystemErrorText(error);
  }
  size_ = facts.st_size;
  state_ = StateFromStatus(facts);
  return {};
}

// Reading goes on from where the last call stopped, and bytes appended before an error stay in the
// buffer.
std::string InboundFile::ReadAtMost(std::size_t maxBytes, std::string& bytes) {
  if (fd_ < 0) return SystemErrorText(EBADF);
  char chunk[65536];
  std::size_t left = maxBytes;
  while (left > 0) {
    const ssize_t n = ::read(fd_, chunk, left < sizeof chunk ? left : sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemErrorText(errno);
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// May be called repeatedly; a closed object has size 0 and an empty state.
void InboundFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  state_ = {};
}

}  // namespace k5::platform
