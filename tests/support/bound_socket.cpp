/*
 * Creates a Unix stream socket and binds it to a path without listening on it, for tests that need
 * a socket entry in a folder.
 */
#include "tests/support/bound_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdexcept>

namespace k5::test {

BoundSocket::BoundSocket(const std::string& path)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw std::runtime_error("no socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte must stay free for the closing zero, which the zeroed address supplies because copy
  // adds none.
  if (path.size() >= sizeof address.sun_path) {
    ::close(fd_);
    throw std::runtime_error("the socket's path is too long");
  }
  path.copy(address.sun_path, path.size());
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot bind the socket to " + path);
  }
}

// Closing the socket leaves its entry in the folder.
BoundSocket::~BoundSocket() { ::close(fd_); }

}  // namespace k5::test
