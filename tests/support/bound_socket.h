#pragma once

#include <string>

namespace k5::test {

// A Unix socket bound to a path, which puts a socket entry there; closed when this goes.
class BoundSocket final {
 public:
  // Throws when the socket cannot be made or bound.
  explicit BoundSocket(const std::string& path);
  ~BoundSocket();
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace k5::test
