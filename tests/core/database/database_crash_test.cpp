/*
 * Cuts a separate database_saver process off in the middle of its saves and checks that a start-up
 * afterwards loads one whole queue, never a mixture. One test kills the saver after random delays,
 * the other before each file-changing call of a checkpoint in turn. After each cut, a StartUp
 * loads the data folder in this process. QueueMismatch then works out from the generation number
 * alone what each row must hold, and since most cells carry that number, a row left over from
 * another save is noticed.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/random_source.h"
#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/database_recovery.h"
#include "core/database/journal/journal_format.h"
#include "core/database/journal/journal_records.h"
#include "core/database/journal/queue_journal.h"
#include "core/database/queue_database.h"
#include "core/database/task_counter.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/text/hex_text.h"
#include "core/text/number_text.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_call_killer.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKills = 240;
// Covers the saver's start and a few saves, so kills land in every phase of a save.
constexpr int kLongestRunMicroseconds = 70000;

// A server's state as a fresh start-up has it, loading the queue database once.
struct StartUp {
  // The paths are kept by reference, so the caller's QueuePaths has to outlive this object. The
  // list columns are set up here, before a test can start a load.
  explicit StartUp(const QueuePaths& queuePaths) : paths(queuePaths) {
    CreateListColumns(lists, settings, console);
    slots.InitJobSlots();
    log.SetDataPath(paths.DataPath);
  }

  test::MemorySettingsStore settings;
  test::FakeClock clock;
  test::FakeConsoleView console;
  QueueLists lists;
  ClassTable classes;
  JobSlots slots;
  const QueuePaths& paths;
  // Members are initialized in the order of their declaration, so the clock stands above the log,
  // and all that the report and the database context are built from stands above those two.
  ServerLogFile log{clock};
  ReportContext report{lists, classes, slots, log, clock, ","};
  CipherKeys keys = CipherKeys::BuiltIn();
  SeededRandomSource random;
  TaskCounter counter;
  DatabaseBackups backups;
  DatabaseContext database{lists, paths,  settings, log,     console,
                           keys,  random, report,   counter, backups};
};

// Label(3, "000001-Task1", "C") gives "g3 000001-Task1 C". Generation, row and column are all in
// the text, so a cell that landed in the wrong place differs just as one from another save does.
std::string Label(int64_t generation, std::string_view rowKey, std::string_view column) {
  return "g" + std::to_string(generation) + " " + std::string(rowKey) + " " + std::string(column);
}

// The first difference between a store row and its row in the queue of the generation, as
// database_saver describes that queue; "" when there is none.
std::string RowMismatch(const Store& store, const StoreRow& row, int64_t generation,
                        const std::map<std::string_view, std::string>& fixed) {
  // Columns are counted from 1 but cells lag one behind, so column 2 is Cell(1). The first column
  // is left out, as the caller has already matched the row by its key.
  for (int position = 2; position <= store.ColumnCount(); ++position) {
    const std::string& column = store.ColumnAt(position).key;
    const auto value = fixed.find(column);
    const std::string label = Label(generation, row.Key(), column);
    // A value given by the caller wins over the label. The password column is expected to hold the
    // label as hex text, the other columns the label itself.
    const std::string expected = value != fixed.end()         ? value->second
                                 : column == field::kPassword ? ToHexString(label, "")
                                                              : label;
    if (row.Cell(position - 1) != expected) {
      return row.Key() + " " + column + ": \"" + row.Cell(position - 1) + "\"";
    }
  }
  return "";
}

// The first difference between the stores and the whole queue of the generation, or its first
// tasks only.
std::string QueueMismatch(const QueueLists& lists, const QueuePaths& paths, int64_t generation,
                          std::optional<int> firstTasks = std::nullopt) {
  const Store& tasks = lists.taskStore();
  const Store& steps = lists.stepStore();
  // The size of the queue follows from the generation: generation 1 has 1 + 1 % 4 = 2 tasks,
  // generation 3 has 4 and generation 4 only 1. Successive saves therefore differ in their row
  // counts too.
  const int taskCount = firstTasks.value_or(1 + static_cast<int>(generation % 4));
  if (tasks.RowCount() != taskCount) return "task rows " + std::to_string(tasks.RowCount());
  int stepRows = 0;
  for (int task = 1; task <= taskCount; ++task) {
    const std::string name = "Task" + std::to_string(task);
    const std::string key = TaskKey(task, name);
    const std::string id = PadNumber(task, 6);
    // In generation 1, task 1 has 1 + 2 % 3 = 3 steps and task 2 has 1 + 3 % 3 = 1. These formulas
    // have to agree with the ones database_saver uses.
    const int stepCount = 1 + static_cast<int>((generation + task) % 3);
    if (tasks.RowAt(task).Key() != key) return "task row " + tasks.RowAt(task).Key();
    const std::map<std::string_view, std::string> waiting = {
        {field::kID, id},
        {field::kStatus, "Waiting"},
        {field::kDomain, "DOM"},
        {field::kUserName, "ann"},
        {field::kJobReport, "Report"},
        {field::kRF, *RunFolderPath(paths.QueuePath, "DOM", "ann", name, id)},
        {field::kCurStep, "0000"},
        {field::kAllSteps, PadNumber(stepCount, 4)},
        {field::kPeakMem, "000000000"},
        {field::kIO, "00000000000000"},
        {field::kTCPU, "0:00:00:00:000"},
        {field::kUnits, "000000000"},
    };
    if (auto wrong = RowMismatch(tasks, tasks.RowAt(task), generation, waiting); !wrong.empty()) {
      return wrong;
    }
    for (int step = 1; step <= stepCount; ++step) {
      const std::string stepKey = StepKey(key, step);
      if (!steps.HasRow(stepKey)) return "no step row " + stepKey;
      if (auto wrong = RowMismatch(steps, steps.Row(stepKey), generation, {{field::kParent, key}});
          !wrong.empty()) {
        return wrong;
      }
    }
    stepRows += stepCount;
  }
  // The lookups above find only missing or wrong step rows. The total also catches surplus ones,
  // such as the steps of a task that is no longer there.
  if (steps.RowCount() != stepRows) return "step rows " + std::to_string(steps.RowCount());
  return "";
}

// The generation the first cell names; none for an empty queue.
std::optional<int64_t> GenerationOf(const QueueLists& lists) {
  if (lists.taskStore().RowCount() == 0) return std::nullopt;
  const std::string& label = lists.taskStore().RowAt(1).Cell(lists.GCH(field::kClass, kTaskStore));
  // In "g12 000001-Task1 ..." the first space is at index 3, so the two characters after the "g"
  // are read as 12. This works because QueueMismatch expects a plain label in the class column,
  // not a fixed value.
  return std::stoll(label.substr(1, label.find(' ') - 1));
}

// The generation of the saver's last "saved" line; none before its first save ended.
std::optional<int64_t> LastSaved(const std::string& output) {
  std::optional<int64_t> last;
  size_t start = 0;
  // Only lines closed by a newline count. The kill may cut the output short, and a "saved 1" that
  // was on its way to "saved 12" would otherwise pass for a finished save.
  for (size_t end = output.find('\n'); end != std::string::npos;
       start = end + 1, end = output.find('\n', start)) {
    const std::string_view line = std::string_view(output).substr(start, end - start);
    if (line.starts_with("saved ")) last = std::stoll(std::string(line.substr(6)));
  }
  return last;
}

// How far the killed save got, as the data folder shows it.
std::string PhaseOnDisk(const std::string& dataPath) {
  bool temporary = false;
  for (const auto& entry : fs::directory_iterator(dataPath)) {
    const std::string name = entry.path().filename();
    // An empty token leaves the fixed beginning of the name, so a marker with any token matches. A
    // marker settles the answer at once, while temporary files decide only after the whole folder
    // has been seen, because directory entries come in no fixed order.
    if (name.starts_with(SwitchMarkerName(""))) return "switch marked";
    temporary = temporary || name.starts_with(TemporaryFileName(kJobsFileName, "")) ||
                name.starts_with(TemporaryFileName(kStepsFileName, ""));
  }
  return temporary ? "temporary files written" : "no switch under way";
}

// The names in the data folder that are none of the files a save and a load leave.
std::vector<std::string> Strangers(const std::string& dataPath) {
  static const std::set<std::string> kOwn = {"Jobs.dat",  "Steps.dat",  "Queue.jnl",
                                             "Jobs.bk1",  "Jobs.bk2",   "Steps.bk1",
                                             "Steps.bk2", "TaskNO.dat", "SrvLog.txt"};
  std::vector<std::string> strangers;
  for (const auto& entry : fs::directory_iterator(dataPath)) {
    const std::string name = entry.path().filename();
    if (!kOwn.contains(name)) strangers.push_back(name);
  }
  return strangers;
}

// Both folders end in a slash, since file names are appended to them directly.
QueuePaths QueueIn(const test::TempHome& home) {
  QueuePaths paths;
  paths.QueuePath = home.root() + "/queue/";
  paths.DataPath = paths.QueuePath + "$Data/";
  fs::create_directories(paths.DataPath);
  return paths;
}

TEST(DatabaseCrashTest, AKilledSaveLeavesOneOfTheLastTwoQueuesWhole) {
  test::TempHome home;
  const QueuePaths paths = QueueIn(home);

  // The seed goes into the trace of each failure, so the same series of delays can be drawn again.
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, kLongestRunMicroseconds);

  std::optional<int64_t> onDisk;  // what the last load found; none before the first save
  int64_t start = 1;
  std::map<std::string, int> phases;
  for (int kill = 0; kill < kKills; ++kill) {
    std::optional<int64_t> saved;
    {
      test::ChildProcess saver(test::BuiltProgram("database_saver"),
                               {paths.QueuePath, std::to_string(start)});
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      saver.Signal(SIGKILL);
      const std::optional<int> status = saver.WaitFor(10s);
      // A process ended by a signal reports 128 plus the signal number, here 137. A saver that had
      // stopped by itself would report something else, so this also proves that the kill hit a
      // running saver.
      ASSERT_EQ(status, 128 + SIGKILL) << saver.Output();
      saved = LastSaved(saver.Output());
    }
    // The phase has to be read before the load, which clears away or completes what the kill left.
    // It feeds only the summary printed at the end.
    ++phases[PhaseOnDisk(paths.DataPath)];

    // The last save that ended, or the one under way; before any ended, what the last load
    // found or the first save under way.
    const std::set<std::optional<int64_t>> lastTwo =
        saved ? std::set<std::optional<int64_t>>{saved, *saved + 1}
              : std::set<std::optional<int64_t>>{onDisk, start};
    StartUp startUp(paths);
    ASSERT_TRUE(LoadQueueDatabaseWithRecovery(startUp.database)) << "kill " << kill;
    // A message or question would mean that the load had failed and turned to the backups. The
    // database itself has to survive each kill.
    ASSERT_TRUE(startUp.console.messages.empty()) << startUp.console.messages[0].text;
    ASSERT_TRUE(startUp.console.questions.empty());
    const std::optional<int64_t> loaded = GenerationOf(startUp.lists);
    ASSERT_TRUE(lastTwo.contains(loaded))
        << "kill " << kill << " loaded " << loaded.value_or(-1) << " saved " << saved.value_or(-1);
    if (loaded) {
      ASSERT_EQ(QueueMismatch(startUp.lists, paths, *loaded), "") << "kill " << kill;
    }
    // Nothing that a cut-off write left outlives the load.
    ASSERT_EQ(Strangers(paths.DataPath), std::vector<std::string>{}) << "kill " << kill;
    onDisk = loaded;
    // After "saved 6" the next saver starts at 8, because 7 may have been under way. No generation
    // number is used by two savers, so a loaded number points to a single save.
    start = (saved ? *saved : start) + 2;
  }
  EXPECT_EQ(test::ReadFileBytes(paths.DataPath + "SrvLog.txt"), "");
  for (const auto& [phase, count] : phases) std::cout << count << " kills: " << phase << "\n";
}

// A checkpoint is cut off before each of the calls by which it changes a file, in turn, until
// it runs to its end.
TEST(DatabaseCrashTest,
     ACheckpointCutOffAnywhereLeavesTheOldPairWithItsJournalOrTheNewWithAnEmptyOne) {
  test::TempHome home;
  const QueuePaths paths = QueueIn(home);
  const std::string saver = test::BuiltProgram("database_saver");
  const std::string data = paths.DataPath;
  // The queue of generation 1, and its second task's removal journaled over it.
  {
    // Given the same number twice, the saver saves that one generation and ends by itself with
    // status 0.
    test::ChildProcess first(saver, {paths.QueuePath, "1", "1"});
    ASSERT_EQ(first.WaitFor(30s), 0) << first.Output();
    StartUp startUp(paths);
    ASSERT_TRUE(LoadQueueDatabaseWithRecovery(startUp.database));
    QueueJournal journal(paths);
    std::string error;
    ASSERT_TRUE(journal.Append({{RemovalRecord("000002-Task2")}}, error)) << error;
  }
  const std::string oldFiles[] = {test::ReadFileBytes(data + "Jobs.dat"),
                                  test::ReadFileBytes(data + "Steps.dat"),
                                  test::ReadFileBytes(data + "Queue.jnl")};
  // The journal has to hold more than its header, or losing the removal could not be noticed.
  ASSERT_GT(oldFiles[2].size(), kJournalHeaderSize);
  const std::string before = home.root() + "/before";
  fs::copy(data, before);

  std::map<bool, int> outcomes;  // by whether the new pair won
  // The loop has no fixed limit: it ends with the first run that makes fewer than `call` file
  // calls and so finishes without being killed.
  for (int call = 1;; ++call) {
    // Each round starts from the same saved folder, so the only thing that changes is the call at
    // which the saver is cut off.
    fs::remove_all(data);
    fs::copy(before, data);
    const test::KilledRun run = test::RunKilledAtFileCall(saver, {paths.QueuePath, "2", "2"}, call);
    ASSERT_TRUE(run.killed || run.status == 0) << run.output;

    // The switch is completed apart from the load, so that the three files can be compared before
    // the load gets to touch them.
    CompleteDatabaseSwitch(data);
    const std::string jobs = test::ReadFileBytes(data + "Jobs.dat");
    const std::string steps = test::ReadFileBytes(data + "Steps.dat");
    const std::string journal = test::ReadFileBytes(data + "Queue.jnl");
    // Jobs.dat alone decides which pair is expected, and the branches below hold the other two
    // files to that decision. A new Jobs.dat beside an old Steps.dat or journal therefore fails.
    const bool newPair = jobs != oldFiles[0];
    if (newPair) {
      // The new journal must be a bare header that carries the identity of exactly this pair. The
      // old removal record must not be left to act on the new queue.
      ASSERT_EQ(journal, JournalHeader(IdentityOfPair(jobs, steps))) << "call " << call;
    } else {
      ASSERT_EQ(steps, oldFiles[1]) << "call " << call;
      ASSERT_EQ(journal, oldFiles[2]) << "call " << call;
    }
    StartUp startUp(paths);
    ASSERT_TRUE(LoadQueueDatabaseWithRecovery(startUp.database)) << "call " << call;
    ASSERT_TRUE(startUp.console.messages.empty()) << startUp.console.messages[0].text;
    // Generation 1 was saved with two tasks, but the journal removes the second, so only the first
    // is expected. The new pair has to show generation 2 with all its 3 tasks.
    ASSERT_EQ(QueueMismatch(startUp.lists, paths, newPair ? 2 : 1,
                            newPair ? std::nullopt : std::optional<int>(1)),
              "")
        << "call " << call;
    ASSERT_EQ(Strangers(data), std::vector<std::string>{}) << "call " << call;
    ++outcomes[newPair];
    if (!run.killed) {
      ASSERT_TRUE(newPair);
      break;
    }
  }
  std::cout << outcomes[false] << " cuts: the old pair with its journal\n"
            << outcomes[true] << " cuts: the new pair with an empty journal\n";
  // Cuts have to fall on both sides of the point where the new pair takes over. Otherwise one of
  // the two branches above would hardly have been tried.
  EXPECT_GT(outcomes[false], 3);
  EXPECT_GT(outcomes[true], 3);
  EXPECT_EQ(test::ReadFileBytes(data + "SrvLog.txt"), "");
}

}  // namespace
}  // namespace k5
