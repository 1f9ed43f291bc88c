#pragma once

#include <optional>
#include <string_view>

#include "core/database/journal/journal_format.h"

namespace k5 {

class ConsoleView;
class DatabaseBackups;
class QueueLists;
class RandomSource;
class ServerLogFile;
class SettingsStore;
class TaskCounter;
struct CipherKeys;
struct QueuePaths;
struct ReportContext;

// What saving and loading the queue database read and change; the server's pieces.
struct DatabaseContext {
  QueueLists& lists;
  const QueuePaths& paths;
  SettingsStore& settings;
  const ServerLogFile& log;
  ConsoleView& view;
  // The line cipher's alphabets encipher the password and environment fields.
  const CipherKeys& keys;
  RandomSource& random;
  // For the task folders that a load checks; its lists are `lists`.
  const ReportContext& report;
  TaskCounter& counter;
  DatabaseBackups& backups;
};

// The checkpoint: stores the task counter and the column widths, writes Jobs.dat and Steps.dat
// from the stores with the empty journal that follows them as one change, then the backup copy.
// Any error ends the save: it is shown and logged and gives false. `written`, when given, is
// told the identity of the pair once it is in place.
bool SaveQueueDatabase(const DatabaseContext& context, PairIdentity* written = nullptr);

// How a save that failed is told: logged, and shown in a notice that nothing waits for, since
// saves run in ticks, bus calls and the close.
void ReportSaveFailure(const DatabaseContext& context, std::string_view why);

// Empties the four lists and fills the stores from Jobs.dat and Steps.dat, after completing a
// switch of the pair that a crash interrupted, then applies the journal that follows them
// (SettleJournal leaves it ready for appends). No files with no backups either is a new, empty
// queue; no files beside a backup is a failure. A task whose folders cannot be made is logged
// and stays. Any failure, a damaged journal too, empties the lists, is shown and logged, and
// gives false. `journalPair`, when given, is told the pair the journal follows when it was
// applied whole and is ready for appends, and none when not (SettleJournal).
bool LoadQueueDatabase(const DatabaseContext& context,
                       std::optional<PairIdentity>* journalPair = nullptr);

}  // namespace k5
