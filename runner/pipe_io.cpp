/*
 * Moves exact byte counts through a descriptor by looping on read and write, and retries a call
 * only when a signal interrupted it. On failure the callers learn nothing about how many bytes had
 * already moved.
 */
#include "runner/pipe_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace k5::runner {

bool ReadExact(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, bytes + done, size - done);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// After a failure the text may end in a chunk that was only partly filled, so its size does not
// tell what arrived.
bool ReadText(int fd, size_t size, std::string& text) {
  // The size comes from the other side, so the text grows a chunk at a time as bytes come in.
  constexpr size_t kChunk = 64 * 1024;
  text.clear();
  while (text.size() < size) {
    const size_t done = text.size();
    const size_t chunk = std::min(kChunk, size - done);
    text.resize(done + chunk);
    if (!ReadExact(fd, text.data() + done, chunk)) return false;
  }
  return true;
}

bool WriteAll(int fd, const void* bytes, size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, data + done, size - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace k5::runner
