#include "core/database/database_recovery.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "core/console_view.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/queue_database.h"
#include "core/database/stale_temporaries.h"
#include "core/files/queue_paths.h"
#include "platform/rename_no_replace.h"

namespace k5 {

namespace {

constexpr std::string_view kNoBackupMessage =
    "There are no backup files to restore the database.\n\n"
    "Keldroma Server Queue was deleted.\n\n"
    "Old database files can be found under *.bd1.\n\n"
    "Keldroma Server Queue will be stopped.";
constexpr std::string_view kLoadBackupQuestion =
    "Do you want to load a backup copy of Keldroma Server Queue Database?\n\n"
    "If you choose NO the database will be deleted!\n\n"
    "If you choose YES Keldroma Server Queue will be stopped.\n\n"
    "NOTE: A backup copy may not be an exact copy of original database!!!";

// Moves the failed files to the set-aside names of attempt n. Errors are passed over: a file
// that stays in place only makes the restore after it fail.
void SetAside(const std::string& dataPath, int attempt) {
  // The journal goes with its pair, so that it is never applied over a restored backup.
  for (const std::string_view name : {kJobsFileName, kStepsFileName, kJournalFileName}) {
    const std::string file = dataPath + std::string(name);
    const std::string setAside = file + ".bd" + std::to_string(attempt);
    std::error_code ignored;
    std::filesystem::remove(setAside, ignored);
    platform::RenameNoReplace(file, setAside);
  }
}

// Moves the generation's backups into the database's place; false when either cannot be.
// A task backup whose step backup cannot follow goes back, so the generation stays whole.
bool Restore(const std::string& dataPath, int generation) {
  const bool second = generation == 2;
  const std::string jobsBackup = BackupFileName(dataPath, true, second);
  const std::string jobs = dataPath + std::string(kJobsFileName);
  if (platform::RenameNoReplace(jobsBackup, jobs) != 0) return false;
  if (platform::RenameNoReplace(BackupFileName(dataPath, false, second),
                                dataPath + std::string(kStepsFileName)) == 0) {
    return true;
  }
  platform::RenameNoReplace(jobs, jobsBackup);
  return false;
}

// Restores the newer generation, or the other one when the newer cannot be restored, before
// a later save writes over it. False when neither can be.
bool RestoreEitherGeneration(const std::string& dataPath, int newer) {
  return Restore(dataPath, newer) || Restore(dataPath, newer == 1 ? 2 : 1);
}

}  // namespace

bool LoadQueueDatabaseWithRecovery(const DatabaseContext& context,
                                   std::optional<PairIdentity>* journalPair) {
  const std::string& dataPath = context.paths.DataPath;
  RemoveStaleTemporaries(dataPath);
  bool result = true;
  for (int attempt = 1;; ++attempt) {
    if (LoadQueueDatabase(context, journalPair)) return result;
    result = false;
    SetAside(dataPath, attempt);
    const int generation = ChooseBackupSlot(dataPath, false);
    if (generation == kNoBackupSlot) {
      context.view.ShowMessage(kNoBackupMessage, MessageIcon::kExclamation);
      return false;
    }
    if (!RestoreEitherGeneration(dataPath, generation)) return false;
    if (!context.view.AskYesNo(kLoadBackupQuestion, MessageIcon::kExclamation, kAppTitle, true)) {
      return false;
    }
  }
}

}  // namespace k5
