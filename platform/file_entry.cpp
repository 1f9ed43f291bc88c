/*
 * Turns one lstat call into a kind with either an identity or an errno code.
 */
#include "platform/file_entry.h"

#include <sys/stat.h>

#include <cerrno>

namespace k5::platform {

namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISSOCK(mode)) return EntryKind::kSocket;
  // Character and block devices are what is left.
  return EntryKind::kDevice;
}

}  // namespace

EntryFacts LookAtEntry(const std::string& path) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) {
    const int error = errno;
    // ENOTDIR means a leading part of the path is no folder, so the entry cannot exist and counts
    // as missing.
    return {error == ENOENT || error == ENOTDIR ? EntryKind::kMissing : EntryKind::kUnreadable,
            {},
            error};
  }
  return {KindOf(facts.st_mode), {facts.st_dev, facts.st_ino}, 0};
}

}  // namespace k5::platform
