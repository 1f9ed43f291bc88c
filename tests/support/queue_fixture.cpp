/*
 * Builds the parts of a queue below a temporary home and offers helpers that fill its task and
 * step lists and read its log back. The constructor prepares the log folder, list columns and job
 * slots before a test adds rows.
 */
#include "tests/support/queue_fixture.h"

#include <filesystem>

#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "tests/support/file_text.h"

namespace k5::test {

static_assert(QueueFixture::kLogRule.size() == 47);

std::string QueueFixture::LogEntry(std::string_view message) {
  std::string entry(kLogRule);
  // LogEntry("x") is the rule, x and the rule again, each ended by "\r\n".
  entry.append("\r\n").append(message).append("\r\n").append(kLogRule).append("\r\n");
  return entry;
}

QueueFixture::QueueFixture(std::string_view logFolder) {
  paths.QueuePath = home.root() + "/queue/";
  paths.DataPath = paths.QueuePath + "$Data/";
  // With the default folder this is the same place as DataPath.
  const std::string logPath = home.root() + "/" + std::string(logFolder);
  std::filesystem::create_directories(logPath);
  log.SetDataPath(logPath);
  CreateListColumns(lists, settings, console);
  slots.InitJobSlots();
}

void QueueFixture::AddTask(std::string_view taskKey, std::string_view taskName,
                           const Fields& fields) {
  lists.taskStore().AddRow(std::string(taskKey), std::string(taskName));
  for (const auto& [key, value] : fields) lists.WIN(kTaskStore, taskKey, key, value);
}

void QueueFixture::AddStep(std::string_view taskKey, int32_t step, const Fields& fields) {
  // The row and its fields must use the same key, so it is built once.
  const std::string stepKey = StepKey(taskKey, step);
  lists.stepStore().AddRow(stepKey, StepText(step));
  for (const auto& [key, value] : fields) lists.WIN(kStepStore, stepKey, key, value);
}

std::string QueueFixture::LogText() const { return ReadFileBytes(log.FilePath()); }

}  // namespace k5::test
