#pragma once

#include <string>

#include "platform/file_identity.h"

namespace k5::platform {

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
