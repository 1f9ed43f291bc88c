#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/classes/class_table.h"
#include "core/classes/job_slots.h"
#include "core/files/queue_paths.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5::test {

// A queue in a private home as the server holds it: both lists with their columns, the
// class table, the job slots, and the server log in the queue's data folder.
class QueueFixture : public ::testing::Test {
 public:
  using Fields = std::vector<std::pair<std::string_view, std::string>>;

  // The line above and below every logged message.
  static constexpr std::string_view kLogRule = "-----------------------------------------------";
  // The part of a log entry after its time line: the message between two rules.
  static std::string LogEntry(std::string_view message);

 protected:
  // The log folder lies below the home; tests that make the queue folders themselves put
  // the log outside the queue.
  explicit QueueFixture(std::string_view logFolder = "queue/$Data/");

  // A task row with the task name as its text, then the fields written in order.
  void AddTask(std::string_view taskKey, std::string_view taskName, const Fields& fields = {});
  // The row of that step of the task, then the fields written in order.
  void AddStep(std::string_view taskKey, int32_t step, const Fields& fields = {});
  // The whole log file; "" while nothing was logged.
  std::string LogText() const;

  TempHome home;
  FakeClock clock;
  MemorySettingsStore settings;
  FakeConsoleView console;
  QueueLists lists;
  ClassTable classes;
  JobSlots slots;
  ServerLogFile log{clock};
  // QueuePath and DataPath name the queue below the home; only the log's folder is made.
  QueuePaths paths;
  // Counts grouped with "," whatever the machine's locale.
  ReportContext context{lists, classes, slots, log, clock, ","};
};

}  // namespace k5::test
