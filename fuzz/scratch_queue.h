/*
 * Sets up a queue folder and the objects around it for one fuzz input. The constructor fills in
 * the paths and makes the folders, then points the log at the data folder, creates the list
 * columns and readies the job slots; after that the database member can be handed to a load. The
 * two queries then tell what the load left on disk beside the queue and in the lists.
 */
#pragma once

#include <filesystem>
#include <string>

#include "core/ciphers/cipher_keys.h"
#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/database/database_backups.h"
#include "core/database/queue_database.h"
#include "core/database/task_counter.h"
#include "core/files/queue_paths.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_schema.h"
#include "fuzz/fuzz_folders.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/scripted_random_source.h"

namespace k5::fuzz {

// The server's pieces that a load of the queue database reads and changes, with the queue
// folder alone in a folder of its own, so anything written beside it shows.
struct ScratchQueue {
  ScratchQueue() {
    paths.QueuePath = around + "/queue/";
    paths.CheckedQueuePath = paths.QueuePath;
    paths.InQueuePath = paths.QueuePath + "$InQ/";
    paths.DataPath = paths.QueuePath + "$Data/";
    std::filesystem::create_directories(paths.DataPath);
    std::filesystem::create_directories(paths.InQueuePath);
    log.SetDataPath(paths.DataPath);
    CreateListColumns(lists, settings, console);
    slots.InitJobSlots();
  }

  // Looks at the direct entries of the outer folder only; what happens inside the queue folder
  // does not count.
  bool NothingBesideTheQueue() const {
    for (const auto& entry : std::filesystem::directory_iterator(around)) {
      if (entry.path().filename() != "queue") return false;
    }
    return true;
  }

  bool ListsEmpty() {
    return lists.taskList().RowCount() == 0 && lists.taskStore().RowCount() == 0 &&
           lists.stepList().RowCount() == 0 && lists.stepStore().RowCount() == 0;
  }

  // FreshFolder empties this folder, so a second ScratchQueue made while the first is in use would
  // delete the first one's files.
  const std::string around = FreshFolder("around");
  test::FakeClock clock;
  test::MemorySettingsStore settings;
  test::FakeConsoleView console;
  QueueLists lists;
  ClassTable classes;
  JobSlots slots;
  ServerLogFile log{clock};
  QueuePaths paths;
  // Members are built in declaration order, so this one and the database below must stay after the
  // members they are given.
  ReportContext report{lists, classes, slots, log, clock, ","};
  CipherKeys keys = CipherKeys::BuiltIn();
  // Fixed numbers keep a run repeatable from its input alone.
  test::ScriptedRandomSource random{{7, 1234, 42, 3, 19, 5000, 63, 11, 250, 9999, 0, 31}};
  TaskCounter counter;
  DatabaseBackups backups;
  DatabaseContext database{lists, paths,  settings, log,     console,
                           keys,  random, report,   counter, backups};
};

}  // namespace k5::fuzz
