#pragma once

#include <cstdint>
#include <string>

namespace k5::platform {

// Which file a name stood for: a name written anew, or a file put in its place, is another.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a name in a folder is, the name itself and not what a link points to.
enum class EntryKind { kMissing, kRegular, kLink, kFolder, kFifo, kSocket, kDevice, kUnreadable };

struct EntryFacts {
  EntryKind kind = EntryKind::kMissing;
  FileIdentity identity;
  // The errno code of a missing or unreadable entry.
  int error = 0;
};

// Looks at the entry without following a final link and without opening it.
EntryFacts LookAtEntry(const std::string& path);

}  // namespace k5::platform
