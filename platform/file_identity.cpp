#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace k5::platform {

namespace {

int64_t Nanoseconds(const struct timespec& time) {
  return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileIdentity IdentityFromStatus(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<int64_t>(status.st_size), Nanoseconds(status.st_mtim),
          Nanoseconds(status.st_ctim)};
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return IdentityFromStatus(status);
}

int RemoveIfSameFile(const std::string& path, const FileIdentity& identity) {
  const std::optional<FileIdentity> now = IdentityOf(path);
  if (!now || *now != identity) return ENOENT;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace k5::platform
