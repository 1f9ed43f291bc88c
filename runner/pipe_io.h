#pragma once

#include <cstddef>
#include <string>

namespace k5::runner {

// Whole transfers on a pipe: short reads and writes are continued and interrupted calls
// retried, so a record never arrives or leaves in part.

// False at end-of-file or on an error before all bytes are in.
bool ReadExact(int fd, void* buffer, size_t size);
// Reads exactly `size` bytes into `text`, replacing it. Memory grows with the bytes that
// arrive, so a size that the sender never fills costs only what did arrive.
bool ReadText(int fd, size_t size, std::string& text);
// False when the pipe broke before all bytes were out.
bool WriteAll(int fd, const void* bytes, size_t size);

}  // namespace k5::runner
