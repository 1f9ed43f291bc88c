#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace k5::platform {

// Which file a name stood for: a name written anew, or a file put in its place, is another.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file as it was when it was looked at: the same file written again in place, or a new file
// given a freed inode, differs in its size or times.
struct FileState {
  FileIdentity identity;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // since the epoch
  int64_t changedNs = 0;   // the inode's change time
  bool operator==(const FileState&) const = default;
};

FileState StateFromStatus(const struct stat& status);

// The state of the regular file at `path` itself, never a link's target; none for anything
// else or when it cannot be looked at.
std::optional<FileState> StateOf(const std::string& path);

// Removes the entry at `path` only while it is the regular file in that state. 0 when it was
// removed, ENOENT when no file in that state is there, else an errno code.
int RemoveIfSameFile(const std::string& path, const FileState& state);

}  // namespace k5::platform
