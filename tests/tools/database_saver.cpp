// Saves a changing queue in a loop until it is killed, for the crash tests of the queue
// database: database_saver <queue folder with trailing slash> <first generation> [<last>].
// After each save that succeeded it prints "saved" and the generation on a line of its own;
// with a last generation it ends once that one is saved.
//
// The queue of generation g: tasks t = 1 .. 1 + g % 4, named "Task" t, each with steps
// s = 1 .. 1 + (g + t) % 3. The cells that the load's folder check reads hold a waiting task's
// values and each step's parent is its task; the password holds the hexadecimal text of its
// label; every other cell holds its label "g" g, blank, the row key, blank, the column key.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/random_source.h"
#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/database/database_backups.h"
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
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

std::string Label(int64_t generation, std::string_view rowKey, std::string_view column) {
  return "g" + std::to_string(generation) + " " + std::string(rowKey) + " " + std::string(column);
}

void FillRow(Store& store, std::string_view rowKey, int64_t generation) {
  for (int position = 2; position <= store.ColumnCount(); ++position) {
    const std::string& column = store.ColumnAt(position).key;
    const std::string label = Label(generation, rowKey, column);
    store.SetField(rowKey, column, column == field::kPassword ? ToHexString(label, "") : label);
  }
}

void FillQueue(QueueLists& lists, const QueuePaths& paths, int64_t generation) {
  lists.taskStore().Clear();
  lists.stepStore().Clear();
  const int tasks = 1 + static_cast<int>(generation % 4);
  for (int task = 1; task <= tasks; ++task) {
    const std::string name = "Task" + std::to_string(task);
    const std::string key = TaskKey(task, name);
    const int steps = 1 + static_cast<int>((generation + task) % 3);
    lists.taskStore().AddRow(key, name);
    FillRow(lists.taskStore(), key, generation);
    const std::string id = PadNumber(task, 6);
    const std::pair<std::string_view, std::string> waiting[] = {
        {field::kID, id},
        {field::kStatus, "Waiting"},
        {field::kDomain, "DOM"},
        {field::kUserName, "ann"},
        {field::kJobReport, "Report"},
        {field::kRF, *RunFolderPath(paths.QueuePath, "DOM", "ann", name, id)},
        {field::kCurStep, "0000"},
        {field::kAllSteps, PadNumber(steps, 4)},
        {field::kPeakMem, "000000000"},
        {field::kIO, "00000000000000"},
        {field::kTCPU, "0:00:00:00:000"},
        {field::kUnits, "000000000"},
    };
    for (const auto& [column, value] : waiting) lists.WIN(kTaskStore, key, column, value);
    for (int step = 1; step <= steps; ++step) {
      const std::string stepKey = StepKey(key, step);
      lists.stepStore().AddRow(stepKey, StepText(step));
      FillRow(lists.stepStore(), stepKey, generation);
      lists.WIN(kStepStore, stepKey, field::kParent, key);
    }
  }
}

int Run(const std::string& queuePath, int64_t firstGeneration, int64_t lastGeneration) {
  test::MemorySettingsStore settings;
  test::FakeClock clock;
  test::FakeConsoleView console;
  QueueLists lists;
  CreateListColumns(lists, settings, console);
  ClassTable classes;
  JobSlots slots;
  slots.InitJobSlots();
  QueuePaths paths;
  paths.QueuePath = queuePath;
  paths.DataPath = queuePath + "$Data/";
  ServerLogFile log(clock);
  log.SetDataPath(paths.DataPath);
  const ReportContext report{lists, classes, slots, log, clock, ","};
  const CipherKeys keys = CipherKeys::BuiltIn();
  SeededRandomSource random;
  TaskCounter counter;
  DatabaseBackups backups;
  const DatabaseContext database{lists, paths,  settings, log,     console,
                                 keys,  random, report,   counter, backups};

  for (int64_t generation = firstGeneration; generation <= lastGeneration; ++generation) {
    FillQueue(lists, paths, generation);
    counter.SetLastJobNumber(static_cast<int32_t>(generation % 999999));
    if (!SaveQueueDatabase(database)) {
      std::fprintf(stderr, "%s\n", console.notices.back().text.c_str());
      return 1;
    }
    // One write per line, so a kill never leaves half a line.
    const std::string line = "saved " + std::to_string(generation) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace k5

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: database_saver QUEUE_FOLDER/ FIRST_GENERATION [LAST]\n");
    return 2;
  }
  return k5::Run(argv[1], std::stoll(argv[2]),
                 argc == 4 ? std::stoll(argv[3]) : std::numeric_limits<int64_t>::max());
}
