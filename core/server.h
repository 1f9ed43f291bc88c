#pragma once

#include <memory>

#include "core/ciphers/random_source.h"
#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/clock.h"
#include "core/database/database_backups.h"
#include "core/database/task_counter.h"
#include "core/files/queue_paths.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/startup/process_startup.h"
#include "core/step_runner_link.h"
#include "core/store/queue_lists.h"
#include "platform/settings_store.h"

namespace k5 {

// The whole running state of the server; it lives as long as the main window.
class Server final {
 public:
  // The clock and random source are the real ones unless a test hands in its own.
  Server(std::unique_ptr<SettingsStore> settings, StartupResult startup,
         std::unique_ptr<StepRunnerLink> runner,
         std::unique_ptr<Clock> clock = std::make_unique<SystemClock>(),
         std::unique_ptr<RandomSource> random = std::make_unique<SeededRandomSource>());
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  SettingsStore& settings() { return *settings_; }
  const StartupResult& startup() const { return startup_; }
  StepRunnerLink& runner() { return *runner_; }
  const Clock& clock() const { return *clock_; }
  RandomSource& random() { return *random_; }
  ServerLogFile& log() { return log_; }
  QueuePaths& paths() { return paths_; }
  ClassTable& classes() { return classes_; }
  QueueLists& lists() { return lists_; }
  JobSlots& jobSlots() { return jobSlots_; }
  TaskCounter& taskCounter() { return taskCounter_; }
  DatabaseBackups& databaseBackups() { return databaseBackups_; }

  // What the report and info-file writers need, over this server's state.
  ReportContext reportContext() { return {lists_, classes_, jobSlots_, log_, *clock_}; }

 private:
  std::unique_ptr<SettingsStore> settings_;
  StartupResult startup_;
  std::unique_ptr<StepRunnerLink> runner_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<RandomSource> random_;
  ServerLogFile log_;
  QueuePaths paths_;
  ClassTable classes_;
  QueueLists lists_;
  JobSlots jobSlots_;
  TaskCounter taskCounter_;
  DatabaseBackups databaseBackups_;
};

}  // namespace k5
