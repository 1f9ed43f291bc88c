/*
 * Keeps two generations of task and step backups and ranks them by the task files' modification
 * times. The first save picks its generation from the disk; later saves alternate from memory.
 */
#include "core/database/database_backups.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

// Any error gives no time, so a file whose time cannot be read ranks as missing.
std::optional<fs::file_time_type> ModificationTime(const std::string& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return time;
}

void WriteCopy(const std::string& path, std::string_view content) {
  // Replaced whole, so a crash never leaves a cut-off backup behind.
  if (const int code = platform::WriteFileAtomically(path, content)) {
    throw std::runtime_error("Cannot write " + fs::path(path).filename().string() + ": " +
                             std::error_code(code, std::generic_category()).message());
  }
}

}  // namespace

std::string BackupFileName(const std::string& dataPath, bool taskFile, bool secondGeneration) {
  return dataPath + (taskFile ? "Jobs.bk" : "Steps.bk") + (secondGeneration ? "2" : "1");
}

int ChooseBackupSlot(const std::string& dataPath, bool forSave) {
  const auto first = ModificationTime(BackupFileName(dataPath, true, false));
  const auto second = ModificationTime(BackupFileName(dataPath, true, true));
  if (forSave) {
    if (!first) return 1;
    if (!second) return 2;
    // If generation 1 dates from 10:00 and generation 2 from 11:00, a save overwrites 1 and a
    // restore takes 2.
    return *first < *second ? 1 : 2;
  }
  if (first && second) return *first > *second ? 1 : 2;
  if (second) return 2;
  if (first) return 1;
  return kNoBackupSlot;
}

void DatabaseBackups::WriteBackup(const std::string& dataPath, std::string_view jobs,
                                  std::string_view steps) {
  if (chosen_) {
    // Flipping without another look at the times keeps saves alternating even when both files
    // carry the same time.
    secondGeneration_ = !secondGeneration_;
  } else {
    secondGeneration_ = ChooseBackupSlot(dataPath, true) == 2;
    chosen_ = true;
  }
  WriteCopy(BackupFileName(dataPath, false, secondGeneration_), steps);
  WriteCopy(BackupFileName(dataPath, true, secondGeneration_), jobs);
}

}  // namespace k5
