#include "platform/exclusive_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace k5::platform {

int ProbeExclusiveOpen(const std::string& path) {
  // O_NONBLOCK: opening a file that someone else holds a lease on would wait for the lease
  // break; a FIFO would wait for its writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    error = errno;
  } else {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  ::close(fd);
  return error;
}

}  // namespace k5::platform
