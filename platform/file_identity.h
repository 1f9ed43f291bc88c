#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace k5::platform {

// What tells a file apart from one that later takes its name: the same inode of the same
// device, with the size and times it had when it was looked at. A file written again in place,
// or a new file given a freed inode, differs in its times.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // since the epoch
  int64_t changedNs = 0;   // the inode's change time
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityFromStatus(const struct stat& status);

// The identity of the regular file at `path` itself, never a link's target; none for anything
// else or when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Removes the entry at `path` only while it is the regular file of that identity. 0 when it was
// removed, ENOENT when nothing of that identity is there, else an errno code.
int RemoveIfSameFile(const std::string& path, const FileIdentity& identity);

}  // namespace k5::platform
