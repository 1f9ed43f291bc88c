#pragma once

#include <string>
#include <string_view>

namespace k5 {

// What ChooseBackupSlot gives when restoring and no task backup exists.
inline constexpr int kNoBackupSlot = 3;

// "Jobs.bk" (taskFile) or "Steps.bk", then "2" (secondGeneration) or "1", in the data folder.
std::string BackupFileName(const std::string& dataPath, bool taskFile, bool secondGeneration);

// The backup generation to write (forSave: the missing or older one) or to restore (the newer
// one; kNoBackupSlot when neither exists). Only the task backups' modification times count,
// compared at full resolution; equal times give generation 2 both ways.
int ChooseBackupSlot(const std::string& dataPath, bool forSave);

// The generation state of the saves for the life of the process: the first save writes the
// missing or older generation, every later save the other one.
class DatabaseBackups final {
 public:
  // Chooses the generation and writes both copies over its files. The step backup goes first,
  // so the task backup's time, which ranks the generations, moves only when both are written.
  // A failure raises an error whose text names the file.
  void WriteBackup(const std::string& dataPath, std::string_view jobs, std::string_view steps);

 private:
  bool chosen_ = false;
  bool secondGeneration_ = false;
};

}  // namespace k5
