/*
 * Loads the queue's stores from the pair of database files and its journal, and saves them back as
 * a new pair with an empty journal. A load finishes any interrupted file switch, reads tasks, then
 * steps, then replays the journal over both, and settles the journal on disk only after all of
 * that succeeded. A save builds both texts in memory before it replaces the files, and writes a
 * backup last. Exceptions from either path end here: they are logged, shown and turned into false.
 */
#include "core/database/queue_database.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/console_view.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/database_records.h"
#include "core/database/journal/crc32c.h"
#include "core/database/journal/journal_format.h"
#include "core/database/journal/journal_replay.h"
#include "core/database/task_number_store.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/run_folders.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"

namespace k5 {

namespace {

constexpr std::string_view kSaveError =
    "Error occurred while saving the Keldroma Server Queue Database!";
constexpr std::string_view kLoadError =
    "Error occurred while loading the Keldroma Server Queue Database!";
constexpr std::string_view kPartMissing = "Part of database is missing.";

void ClearLists(QueueLists& lists) {
  lists.taskList().Clear();
  lists.taskStore().Clear();
  lists.stepList().Clear();
  lists.stepStore().Clear();
}

// A link counts as existing even when its target is gone, so a broken link to a database file
// leads to a read error and not to a new, empty queue.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The last remaining character is kept, so "/" stays "/" while "/a/b//" becomes "/a/b".
std::string_view WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Makes every task's folders. A task moved with its queue folder gets the run folder its names
// give; one whose folders cannot be made is logged and stays in the queue.
void CheckTaskFolders(const DatabaseContext& context) {
  QueueLists& lists = context.lists;
  const int count = lists.taskStore().RowCount();
  for (int position = 1; position <= count; ++position) {
    const StoreRow& row = lists.taskStore().RowAt(position);
    const std::string key = row.Key();
    const auto read = [&](std::string_view field) { return lists.GFL(kTaskStore, key, field); };
    const auto runFolder = RunFolderPath(context.paths.QueuePath, read(field::kDomain),
                                         read(field::kUserName), row.Text(), read(field::kID));
    // Trailing slashes are ignored, so a stored "/q/run/7/" is not rewritten as "/q/run/7". When
    // the names give no run folder, the stored one stays.
    if (runFolder && WithoutTrailingSlash(read(field::kRF)) != *runFolder) {
      lists.WIN(kTaskStore, key, field::kRF, *runFolder);
    }
    if (!EnsureTaskFolders(context.report, context.paths, key)) {
      context.log.ServerLog("Data in database or directory structure is not valid (" + key + ").");
    }
  }
}

// Fills the stores from the pair, then from the journal that follows it.
LoadedJournal ReadDatabase(const DatabaseContext& context) {
  const std::string& dataPath = context.paths.DataPath;
  // This comes before any reading, so that Jobs.dat, Steps.dat and the journal all stem from the
  // same checkpoint.
  CompleteDatabaseSwitch(dataPath);
  const std::string jobsPath = dataPath + std::string(kJobsFileName);
  const std::string stepsPath = dataPath + std::string(kStepsFileName);
  const auto partMissing = [] { return std::runtime_error(std::string(kPartMissing)); };

  if (!Exists(jobsPath)) {
    // With a backup beside it, no database is a loss to recover from, not a new queue.
    if (Exists(stepsPath) || ChooseBackupSlot(dataPath, false) != kNoBackupSlot) {
      throw partMissing();
    }
    // Without a pair no journal can match, so none of its changes enter the stores; the call still
    // reports what lies on the disk.
    return ReplayJournal(context, std::nullopt);
  }
  std::string jobs = ReadWholeFile(jobsPath, kDatabaseFileLimit);
  // The pair's identity, which the journal must name to be applied over it.
  PairIdentity pair{.jobsSize = jobs.size(), .jobsChecksum = Crc32c(jobs)};
  // The text is moved into the reader, which is why its size and checksum are taken beforehand.
  ReadRecords(context.lists.taskStore(), std::move(jobs), DatabaseFile::kJobs, context,
              [&context](std::string key, std::string text) -> StoreRow& {
                return context.lists.taskStore().AddRow(std::move(key), std::move(text));
              });
  if (!Exists(stepsPath)) throw partMissing();
  std::string steps = ReadWholeFile(stepsPath, kDatabaseFileLimit);
  pair.stepsSize = steps.size();
  pair.stepsChecksum = Crc32c(steps);
  ReadRecords(context.lists.stepStore(), std::move(steps), DatabaseFile::kSteps, context,
              [&context](std::string key, std::string text) -> StoreRow& {
                return context.lists.stepStore().AddRow(std::move(key), std::move(text));
              });
  // Fewer steps than tasks means that some task has none: 3 tasks with 2 steps fail the load. The
  // totals are compared before the replay, so this judges the pair alone.
  if (context.lists.stepStore().RowCount() < context.lists.taskStore().RowCount()) {
    throw partMissing();
  }
  LoadedJournal journal = ReplayJournal(context, pair);
  // Done after the replay, so that tasks the journal added get their folders and tasks it removed
  // do not.
  CheckTaskFolders(context);
  return journal;
}

}  // namespace

bool SaveQueueDatabase(const DatabaseContext& context, PairIdentity* written) {
  try {
    TaskNumberStore(true, context.counter, context.settings, context.paths.DataPath);
    context.view.SaveColumnWidths();
    // Both texts exist before a database file is touched, so an error while building them leaves
    // the pair on disk as it was.
    const std::string jobs = StoreText(context.lists.taskStore(), DatabaseFile::kJobs, context);
    const std::string steps = StoreText(context.lists.stepStore(), DatabaseFile::kSteps, context);
    // The checkpoint: the pair goes in with the empty journal that follows it.
    const PairIdentity pair = IdentityOfPair(jobs, steps);
    ReplaceDatabaseFiles(context.paths.DataPath, jobs, steps, JournalHeader(pair));
    // Set once the files are in place; a failure before this point leaves the caller's value
    // unchanged.
    if (written != nullptr) *written = pair;
    // Only a pair that is in place is worth a backup.
    context.backups.WriteBackup(context.paths.DataPath, jobs, steps);
    return true;
  } catch (const std::exception& error) {
    ReportSaveFailure(context, error.what());
    return false;
  }
}

// Also serves failed journal appends, so a user sees the same notice whichever way of saving
// failed.
void ReportSaveFailure(const DatabaseContext& context, std::string_view why) {
  const std::string message = std::string(kSaveError) + "\n\n" + std::string(why);
  context.log.ServerLog(message);
  context.view.ShowNotice(message, MessageIcon::kNone);
}

bool LoadQueueDatabase(const DatabaseContext& context, std::optional<PairIdentity>* journalPair) {
  try {
    // Reading adds rows to the stores, so rows of an earlier load must be gone first.
    ClearLists(context.lists);
    // ReadDatabase runs to its end before SettleJournal starts, so a load that throws while
    // reading does not get as far as cutting or replacing the journal.
    const std::optional<PairIdentity> ready = SettleJournal(context, ReadDatabase(context));
    if (journalPair != nullptr) *journalPair = ready;
    return true;
  } catch (const std::exception& error) {
    // A failure may come after part of the rows were added, for example when Steps.dat is missing;
    // the lists are emptied so that no half-loaded queue remains.
    ClearLists(context.lists);
    const std::string message = std::string(kLoadError) + "\n\n" + error.what();
    context.log.ServerLog(message);
    context.view.ShowMessage(message, MessageIcon::kExclamation);
    return false;
  }
}

}  // namespace k5
