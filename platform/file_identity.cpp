/*
 * Reduces a stat result to comparable values, and removes a file only when a fresh look gives the
 * same ones.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace k5::platform {

namespace {

// 2 seconds and 5 nanoseconds give 2'000'000'005; the seconds are widened to 64 bits before the
// multiplication.
int64_t Nanoseconds(const struct timespec& time) {
  return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileState StateFromStatus(const struct stat& status) {
  return {{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)},
          static_cast<int64_t>(status.st_size),
          Nanoseconds(status.st_mtim),
          Nanoseconds(status.st_ctim)};
}

std::optional<FileState> StateOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return StateFromStatus(status);
}

int RemoveIfSameFile(const std::string& path, const FileState& state) {
  const std::optional<FileState> now = StateOf(path);
  // A difference in any one field, even just the change time, keeps the file.
  if (!now || *now != state) return ENOENT;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace k5::platform
