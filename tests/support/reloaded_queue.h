#pragma once

#include <string>
#include <string_view>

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
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/scripted_random_source.h"

namespace k5::test {

// The queue as a restarted server loads it from the data folder: the pair with the journal
// applied. The load reads a copy of the data folder, so that it changes nothing in the queue
// (no journal is cut, no input file removed).
class ReloadedQueue final {
 public:
  explicit ReloadedQueue(const QueuePaths& paths, const CipherKeys& keys = CipherKeys::BuiltIn());
  ReloadedQueue(const ReloadedQueue&) = delete;
  ReloadedQueue& operator=(const ReloadedQueue&) = delete;

  bool Loaded() const { return loaded_; }
  bool HasTask(std::string_view taskKey) const;
  // "" for a task or step that is not there.
  std::string Task(std::string_view taskKey, std::string_view field) const;
  std::string Step(std::string_view stepKey, std::string_view field) const;
  int32_t LastTaskNumber() const { return counter_.LastJobNumber(); }
  const QueueLists& lists() const { return lists_; }
  // What the load logged.
  std::string LogText() const;
  // Jobs.dat and Steps.dat as a checkpoint of the loaded queue would write them.
  std::string JobsText() const;
  std::string StepsText() const;

 private:
  // A private folder, removed with the object.
  struct Scratch {
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path;
  };

  Scratch scratch_;
  CipherKeys keys_;
  FakeClock clock_;
  MemorySettingsStore settings_;
  FakeConsoleView console_;
  QueueLists lists_;
  ClassTable classes_;
  JobSlots slots_;
  ServerLogFile log_{clock_};
  QueuePaths paths_;
  ReportContext report_{lists_, classes_, slots_, log_, clock_, ","};
  ScriptedRandomSource random_{{1}};
  TaskCounter counter_;
  DatabaseBackups backups_;
  DatabaseContext database_{lists_, paths_,   settings_, log_,     console_,
                            keys_,  random_,  report_,   counter_, backups_};
  bool loaded_ = false;
};

// The queue folder's own paths (the server's "$InQ/" and "$Data/" in it).
QueuePaths QueueFolderPaths(const std::string& queueFolder);

}  // namespace k5::test
