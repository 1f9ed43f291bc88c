#include "core/database/stale_temporaries.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/classes/classes_file.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/task_number_store.h"
#include "core/log/server_log.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

// The server's files in the data folder that are replaced through a temporary file.
bool IsTemporaryOfOwnFile(std::string_view name) {
  for (const bool taskFile : {true, false}) {
    for (const bool second : {false, true}) {
      if (platform::IsTemporaryOf(name, BackupFileName("", taskFile, second))) return true;
    }
  }
  for (const std::string_view file : {std::string_view(kTaskNumberFileName), kClassesFileName,
                                      kServerLogFileName, kJournalFileName}) {
    if (platform::IsTemporaryOf(name, file)) return true;
  }
  return false;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& dataPath) {
  std::vector<fs::path> stale;
  std::error_code error;
  for (fs::directory_iterator it(dataPath, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (IsTemporaryOfOwnFile(it->path().filename().string()) &&
        it->symlink_status(ignored).type() == fs::file_type::regular) {
      stale.push_back(it->path());
    }
  }
  // Removed once the folder has been read, so the listing never changes under it.
  for (const fs::path& path : stale) fs::remove(path, error);
}

}  // namespace k5
