/*
 * Folds the journal's records into stores already filled from the pair, then makes the file on
 * disk match what was applied. ReplayJournal sorts the journal into one of four states, and for
 * the pair's own journal hands its records one by one to Replay, which gathers a fate per task and
 * changes the stores at the end. SettleJournal must come after it, once the load has otherwise
 * succeeded, because it rewrites, cuts or renames files on the strength of that result.
 * LoadedJournal carries the state, byte positions, task number and input files from the first step
 * to the second.
 */
#include "core/database/journal/journal_replay.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/database/database_files.h"
#include "core/database/database_records.h"
#include "core/database/queue_database.h"
#include "core/database/task_counter.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "platform/append_file.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLoadError =
    "Error occurred while loading the Keldroma Server Queue Database!";
constexpr std::string_view kStartError =
    "Error occurred while starting the Keldroma Server Queue Journal!";
// Where a journal that follows another pair is kept.
constexpr std::string_view kForeignSuffix = ".old";

std::string JournalName() { return std::string(kJournalFileName); }

// A task's rows as one record gives them, not yet in the stores.
struct JournaledTask {
  StoreRow task;
  std::vector<StoreRow> steps;

  bool HoldsStep(std::string_view key) const {
    return std::any_of(steps.begin(), steps.end(),
                       [key](const StoreRow& step) { return step.Key() == key; });
  }
};

// Removes, in one pass, every row of the store the test picks.
void RemoveRowsWhere(Store& store, const std::function<bool(const StoreRow&)>& picked) {
  // The rows are gathered before any leaves, since a removal during the walk would shift the
  // positions still to be visited.
  std::vector<const StoreRow*> leaving;
  for (int position = 1; position <= store.RowCount(); ++position) {
    if (const StoreRow& row = store.RowAt(position); picked(row)) leaving.push_back(&row);
  }
  store.RemoveRows(leaving);
}

// The journal's net effect on one task. Every record is gathered first and the stores change
// once at the end, so each store is walked once however many records there are.
struct TaskFate {
  bool leavesStores = false;          // its rows from the pair go
  std::optional<JournaledTask> rows;  // its rows at the end of the journal; none when removed
  bool entersAnew = false;            // they enter after the pair's rows rather than in place
  size_t enteredAt = 0;               // the record that made it enter anew: the order of entry
};

// Copies cells 1 to ColumnCount() - 1, so a store of 5 columns has cells 1 to 4 copied. The key
// and the text are not among them: Enter passes those to AddRow, and a row changed in place keeps
// its own.
void CopyCells(Store& store, StoreRow& target, const StoreRow& source) {
  for (int cell = 1; cell < store.ColumnCount(); ++cell) {
    store.SetCell(target, cell, source.Cell(cell));
  }
}

void Enter(Store& store, const StoreRow& row) {
  CopyCells(store, store.AddRow(row.Key(), row.Text()), row);
}

// Puts a row in place of the store's row of its key, or lets it enter when there is none.
void Put(Store& store, const StoreRow& row) {
  if (store.HasRow(row.Key())) {
    CopyCells(store, store.Row(row.Key()), row);
  } else {
    Enter(store, row);
  }
}

class Replay final {
 public:
  explicit Replay(const DatabaseContext& context)
      : context_(context), tasks_(context.lists.taskStore()), steps_(context.lists.stepStore()) {}

  // Folds one record into its task's fate and leaves the stores alone, so that HasRow still
  // answers for the pair while the records are read. Records must come in journal order, because a
  // later one overrides an earlier one of the same task.
  void Take(const JournalRecord& record, size_t sequence) {
    auto [found, added] = fates_.try_emplace(record.taskKey);
    if (added) order_.push_back(record.taskKey);
    TaskFate& fate = found->second;
    // True while the pair's own row still stands for the task. After a removal in the journal it
    // is false, though the store holds the row until Apply.
    const bool inPair = !fate.leavesStores && tasks_.HasRow(record.taskKey);
    if (record.kind == JournalRecord::Kind::kRemoval) {
      // Once set, this stays set: a task removed and then submitted again under its key loses the
      // pair's rows and enters as a new one.
      fate.leavesStores = fate.leavesStores || inPair;
      fate.rows.reset();
      fate.entersAnew = false;
      return;
    }
    JournaledTask rows = ReadRows(record, inPair);
    // A place in the order of entry is given when the task has no rows at this point, so later
    // changes keep it. If records 0 and 1 submit A and B and record 2 changes A, A keeps 0 and
    // stays before B; if record 3 removes A and record 4 brings it back, A gets 4 and follows B.
    if (!inPair && !fate.rows) {
      fate.entersAnew = true;
      fate.enteredAt = sequence;
    }
    // A record holds the task's whole rows, so the last one simply replaces what earlier ones
    // gave.
    fate.rows.emplace(std::move(rows));
  }

  // Removals come first, so that a task entering again under an old key does not meet its former
  // rows. Changed tasks are then written in place, and new ones are added last.
  void Apply() {
    if (fates_.empty()) return;
    RemoveRowsWhere(tasks_, [this](const StoreRow& task) {
      const auto fate = fates_.find(task.Key());
      return fate != fates_.end() && fate->second.leavesStores;
    });
    const int parent = steps_.CellIndex(field::kParent);
    // A step goes when its task leaves, or when the task stays but its last record no longer lists
    // the step. If the pair has steps 1 to 3 and the record has 1 and 2, step 3 is removed here
    // and the other two are overwritten below.
    RemoveRowsWhere(steps_, [this, parent](const StoreRow& step) {
      const auto found = fates_.find(step.Cell(parent));
      if (found == fates_.end()) return false;
      const TaskFate& fate = found->second;
      return fate.leavesStores ||
             (fate.rows && !fate.entersAnew && !fate.rows->HoldsStep(step.Key()));
    });

    std::vector<const TaskFate*> entering;
    for (const std::string& key : order_) {
      const TaskFate& fate = fates_.at(key);
      if (!fate.rows) continue;
      if (fate.entersAnew) {
        entering.push_back(&fate);
        continue;
      }
      Put(tasks_, fate.rows->task);
      for (const StoreRow& step : fate.rows->steps) Put(steps_, step);
    }
    // In the order the live queue took them in, which decides the order of rows that sort alike.
    std::sort(entering.begin(), entering.end(),
              [](const TaskFate* a, const TaskFate* b) { return a->enteredAt < b->enteredAt; });
    for (const TaskFate* fate : entering) {
      Enter(tasks_, fate->rows->task);
      for (const StoreRow& step : fate->rows->steps) Enter(steps_, step);
    }
  }

 private:
  // Parses record text with the same reader that loads the pair's files, but collects the rows in
  // a vector, so a record that does not read leaves the stores unchanged. The reference given to
  // the reader holds until the next row is added, as the vector may then move its rows.
  std::vector<StoreRow> ReadRecordRows(const Store& store, std::string text,
                                       DatabaseFile file) const {
    std::vector<StoreRow> rows;
    // The bound at 0 matters because a store without columns would give -1, which turns into a
    // huge size_t.
    const auto cells = static_cast<size_t>(std::max(store.ColumnCount() - 1, 0));
    ReadRecords(store, std::move(text), file, context_,
                [&rows, cells](std::string key, std::string rowText) -> StoreRow& {
                  return rows.emplace_back(std::move(key), std::move(rowText), cells);
                });
    return rows;
  }

  // The record's rows, checked to be those of its task and no other.
  JournaledTask ReadRows(const JournalRecord& record, bool inPair) const {
    const auto invalid = [&record](std::string_view why) {
      return std::runtime_error("The queue journal " + JournalName() +
                                " holds an invalid change of the task " + record.taskKey + ": " +
                                std::string(why));
    };
    std::vector<StoreRow> task;
    std::vector<StoreRow> steps;
    // A parse error is raised again with the task's key, so that the log tells which change
    // stopped the load.
    try {
      task = ReadRecordRows(tasks_, record.taskText, DatabaseFile::kJobs);
      steps = ReadRecordRows(steps_, record.stepsText, DatabaseFile::kSteps);
    } catch (const std::exception& error) {
      throw invalid(error.what());
    }
    // There must be exactly one task row and it must bear the record's key. For a task still
    // standing from the pair the row text must match too, since CopyCells would not carry a
    // different one over.
    if (task.size() != 1 || task[0].Key() != record.taskKey ||
        (inPair && tasks_.Row(record.taskKey).Text() != task[0].Text())) {
      throw invalid("not the task's row.");
    }
    const int parent = steps_.CellIndex(field::kParent);
    for (const StoreRow& step : steps) {
      if (step.Cell(parent) != record.taskKey) throw invalid("a step of another task.");
    }
    return {std::move(task[0]), std::move(steps)};
  }

  const DatabaseContext& context_;
  Store& tasks_;
  Store& steps_;
  std::unordered_map<std::string, TaskFate> fates_;
  std::vector<std::string> order_;  // the keys in the order of their first record
};

void Log(const DatabaseContext& context, std::string_view heading, const std::string& what) {
  context.log.ServerLog(std::string(heading) + "\n\n" + what);
}

std::string JournalPath(const DatabaseContext& context) {
  return context.paths.DataPath + JournalName();
}

// An empty text means success, as the file calls return it; anything else becomes an exception
// naming the journal.
void Check(const std::string& failed, std::string_view what) {
  if (!failed.empty()) {
    throw std::runtime_error(std::string(what) + " " + JournalName() + ": " + failed);
  }
}

// Takes an errno value, where 0 is success, and passes its system message to the overload above.
void Check(int code, std::string_view what) {
  if (code != 0) Check(std::error_code(code, std::generic_category()).message(), what);
}

// The rename replaces a journal set aside earlier under the same name, so one such file is kept at
// most.
void SetAsideForeign(const DatabaseContext& context) {
  const std::string path = JournalPath(context);
  std::error_code error;
  fs::rename(path, path + std::string(kForeignSuffix), error);
  if (error) Check(error.message(), "Cannot set aside");
}

void CutTo(const DatabaseContext& context, uint64_t size) {
  platform::AppendFile file;
  std::string failed = file.Open(JournalPath(context));
  if (failed.empty()) failed = file.CutTo(size);
  Check(failed, "Cannot cut");
}

// Gives the data folder the journal of the pair it holds, ready for appends.
void StartJournal(const DatabaseContext& context, const LoadedJournal& journal) {
  const std::string& dataPath = context.paths.DataPath;
  if (journal.state == LoadedJournal::State::kForeign) {
    Log(context, kLoadError,
        "The queue journal " + JournalName() +
            " does not follow the Jobs.dat and Steps.dat beside it (a pair restored or copied by "
            "hand); its changes are not applied. It is kept as " +
            JournalName() + std::string(kForeignSuffix) + ".");
    // This must come before the writes below, which put a new journal under the same name.
    SetAsideForeign(context);
  } else if (journal.state == LoadedJournal::State::kCut) {
    Log(context, kLoadError,
        "The queue journal " + JournalName() +
            " ends before its header; it holds no change and is started again.");
  }
  if (!journal.pair) {
    // A new queue: its first checkpoint, an empty pair with its empty journal.
    ReplaceDatabaseFiles(dataPath, "", "", JournalHeader(IdentityOfPair("", "")));
    return;
  }
  // With a pair on disk and a journal that was missing, cut or set aside, a header naming the pair
  // is all the new journal needs.
  if (journal.state != LoadedJournal::State::kOwn) {
    Check(platform::WriteFileDurably(JournalPath(context), JournalHeader(*journal.pair)),
          "Cannot write");
    return;
  }
  // Bytes past the last whole batch are cut so that the next append directly follows it. With
  // goodEnd 900 and size 1000, the log reports 100 bytes from byte 900 and the file shrinks to
  // 900.
  if (journal.goodEnd < journal.size) {
    Log(context, kLoadError,
        "The end of the queue journal " + JournalName() + " from byte " +
            std::to_string(journal.goodEnd) + " (" +
            std::to_string(journal.size - journal.goodEnd) +
            " bytes) holds changes that were cut short or are damaged; they are not applied.");
    CutTo(context, journal.goodEnd);
  }
}

// Removes the input files of tasks the journal brought in, which would otherwise be queued a
// second time. A file already gone is no error, and any other failure is logged without stopping
// the load.
void RemoveSubmittedFiles(const DatabaseContext& context, const LoadedJournal& journal) {
  for (const RecordedInputFile& file : journal.submittedFiles) {
    const std::optional<std::string> path = FileInFolder(context.paths.InQueuePath, file.name);
    if (!path) continue;
    const int code = platform::RemoveIfSameFile(*path, file.state);
    if (code != 0 && code != ENOENT) {
      context.log.ServerLog("The task file \"" + *path +
                            "\", whose task is in the queue, cannot be deleted: " +
                            std::error_code(code, std::generic_category()).message());
    }
  }
}

}  // namespace

LoadedJournal ReplayJournal(const DatabaseContext& context,
                            const std::optional<PairIdentity>& pair) {
  LoadedJournal journal;
  journal.pair = pair;
  const std::string path = JournalPath(context);
  std::error_code error;
  // The link itself is looked at, not its target, so a dangling link counts as a journal that is
  // there and its reading fails, instead of passing for a missing one.
  if (!fs::exists(fs::symlink_status(path, error))) return journal;
  const std::string bytes = ReadWholeFile(path, kDatabaseFileLimit);
  const JournalScan scan = ScanJournal(bytes);
  if (!scan.pair) {
    journal.state = LoadedJournal::State::kCut;
    return journal;
  }
  // An empty `pair` differs from any identity the header names, so a journal found without a pair
  // is foreign as well.
  if (scan.pair != pair) {
    journal.state = LoadedJournal::State::kForeign;
    return journal;
  }
  journal.state = LoadedJournal::State::kOwn;
  journal.goodEnd = scan.goodEnd;
  journal.size = bytes.size();
  Replay replay(context);
  for (size_t sequence = 0; sequence < scan.records.size(); ++sequence) {
    const JournalRecord& record = scan.records[sequence];
    // A bad record throws here, before Apply, while the stores still hold just the pair's rows.
    replay.Take(record, sequence);
    if (record.lastTaskNumber) journal.lastTaskNumber = record.lastTaskNumber;
    if (record.submittedFile) journal.submittedFiles.push_back(*record.submittedFile);
  }
  replay.Apply();
  return journal;
}

std::optional<PairIdentity> SettleJournal(const DatabaseContext& context,
                                          const LoadedJournal& journal) {
  // Judged from what was found, before the start changes the file. A missing journal counts as
  // whole because there was no change to drop.
  bool whole = journal.state == LoadedJournal::State::kMissing ||
               (journal.state == LoadedJournal::State::kOwn && journal.goodEnd == journal.size);
  try {
    StartJournal(context, journal);
  } catch (const std::exception& error) {
    // The stores stand as loaded; the journal's writer checks the file before its first append.
    Log(context, kStartError, error.what());
    whole = false;
  }
  // The counter and the input files follow from the records applied to the stores, so they are
  // settled even when the journal could not be started.
  if (journal.lastTaskNumber) context.counter.SetLastJobNumber(*journal.lastTaskNumber);
  RemoveSubmittedFiles(context, journal);
  if (!whole) return std::nullopt;
  // A new queue's is the empty pair its start wrote.
  return journal.pair.value_or(IdentityOfPair("", ""));
}

}  // namespace k5
