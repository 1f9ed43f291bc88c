/*
 * Queues a task again under a new number, in two phases. The first only prepares: it takes a
 * number on a copy of the counter, works out the run folder's path and copies the rows with their
 * results reset. The second enters those rows, takes them out again if one fails, and only then
 * moves the shared counter on. The tree, the folders and the copied task file come last, each
 * under a guard that logs errors, since the run already stands in the queue.
 */
#include "core/database/requeue_task.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/classes/class_table.h"
#include "core/console_view.h"
#include "core/database/task_counter.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/run_folders.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

constexpr std::string_view kZeroDuration = "0:00:00:00:000";
constexpr std::string_view kZeroIoCount = "00000000000000";
constexpr std::string_view kZeroCount = "000000000";

void LogFailure(const ServerLogFile& log, std::string_view oldKey, std::string_view description) {
  log.ServerLog("Error occurred while re-queuing the task! (" + std::string(oldKey) + ")\n" +
                std::string(description));
}

// A detached copy of a row under a new key, with every cell of the old one.
StoreRow CopyRow(const Store& store, const StoreRow& old, std::string key) {
  // The column count includes the row's own text, so a store of 12 columns has cells 1 to 11. The
  // floor of 0 keeps a store without columns from turning -1 into a huge size_t.
  const int cells = std::max(store.ColumnCount() - 1, 0);
  StoreRow row(std::move(key), old.Text(), static_cast<size_t>(cells));
  for (int i = 1; i <= cells; ++i) row.SetCell(i, old.Cell(i));
  return row;
}

// Column positions count the row's text as column 1, so the field in column 2 is cell 1.
void SetCell(const Store& store, StoreRow& row, std::string_view field, std::string_view value) {
  row.SetCell(store.ColumnPosition(field) - 1, std::string(value));
}

// Enters the prepared rows; when one cannot enter, those already in are taken out again.
void AddAllRows(QueueLists& lists, const StoreRow& task, const std::vector<StoreRow>& steps) {
  std::vector<std::pair<Store*, const StoreRow*>> added;
  // Room for every row up front, so that emplace_back cannot throw between a row entering its
  // store and being recorded for removal.
  added.reserve(steps.size() + 1);
  const auto add = [&added](Store& store, const StoreRow& row) {
    StoreRow& entered = store.AddRow(row.Key(), row.Text());
    // Recorded before its cells are set, so a row that fails halfway through is removed too.
    added.emplace_back(&store, &row);
    const int cells = std::max(store.ColumnCount() - 1, 0);
    for (int i = 1; i <= cells; ++i) entered.SetCell(i, row.Cell(i));
  };
  try {
    add(lists.taskStore(), task);
    for (const StoreRow& step : steps) add(lists.stepStore(), step);
  } catch (...) {
    for (const auto& [store, row] : added) store->RemoveRow(row->Key());
    throw;
  }
}

// Byte for byte into a file of its own (0600); a link planted at the target is replaced,
// never followed.
void CopyOriginalTaskFile(std::string_view fromFolder, std::string_view toFolder) {
  const auto source = FileInFolder(fromFolder, kOriginalTaskFileName);
  const auto target = FileInRunFolder(toFolder, kOriginalTaskFileName);
  if (!source || !target) throw std::runtime_error("The task has no run folder.");
  std::ifstream in(*source, std::ios::binary);
  if (!in) throw std::runtime_error("The file \"" + *source + "\" cannot be read.");
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("The file \"" + *source + "\" cannot be read.");
  if (const int code = platform::WriteFileAtomically(*target, content); code != 0) {
    throw std::runtime_error("The file \"" + *target +
                             "\" cannot be written: " + std::generic_category().message(code));
  }
}

// The next run's rows, complete, and the number they take.
struct NextRun {
  // The advanced copy; the shared counter takes its value only once all rows are in.
  TaskCounter counter;
  std::string key;
  std::string oldRunFolder;
  std::string runFolder;
  StoreRow task;
  std::vector<StoreRow> steps;
};

// Leaves the stores and the shared counter untouched: the counter here is a copy and the rows are
// detached, so an exception on the way leaves nothing in them to undo.
NextRun PrepareNextRun(const RequeueContext& context, std::string_view oldKey) {
  const QueueLists& lists = context.lists;
  const Store& tasks = lists.taskStore();
  const Store& stepStore = lists.stepStore();
  const StoreRow& old = tasks.Row(oldKey);
  const std::string& taskName = old.Text();
  const std::string domain = tasks.Field(oldKey, field::kDomain);
  const std::string userName = tasks.Field(oldKey, field::kUserName);

  // Numbers still held by a queued task or an unpruned run folder are passed over.
  TaskCounter counter = context.counter;
  // With 41 as the last number and 42 still held by a run folder on disk, this gives 43.
  const int32_t number = counter.TakeNextTaskNumber([&](int32_t candidate) {
    return TaskNumberInUse(lists, context.paths, domain, userName, taskName, candidate);
  });
  const std::string id = PadNumber(number, 6);
  std::string key = TaskKey(number, taskName);

  const auto allSteps = ParseWhole<int32_t>(tasks.Field(oldKey, field::kAllSteps));
  std::vector<StoreRow> steps;
  for (int32_t i = 1; i <= allSteps; ++i) {
    // The new task key goes into both the step's own key and its parent field, which ties the
    // copied step to the new run.
    StoreRow step = CopyRow(stepStore, stepStore.Row(StepKey(oldKey, i)), StepKey(key, i));
    const std::pair<std::string_view, std::string_view> resets[] = {
        {field::kParent, key},        {field::kStepStatus, step_status::kPending},
        {field::kStepRC, "00"},       {field::kSTCPU, kZeroDuration},
        {field::kSIO, kZeroIoCount},  {field::kSPeakMem, kZeroCount},
        {field::kSUnits, kZeroCount}, {field::kSSMem, kZeroCount},
    };
    for (const auto& [name, value] : resets) SetCell(stepStore, step, name, value);
    steps.push_back(std::move(step));
  }

  const ClassTable& classes = context.report.classes;
  // Read from the class table rather than the old row, so a class priority changed since the last
  // run applies to this one.
  const int32_t queuePriority =
      classes.Class(classes.ClassIndex(tasks.Field(oldKey, field::kClass))).ClassQueuePriority;
  // Widened before adding, since 2147483647 + 1 would overflow an int32_t; a stored 1 becomes
  // 0002.
  const int64_t repetition = int64_t{ParseWhole<int32_t>(tasks.Field(oldKey, field::kAllR))} + 1;
  std::string runFolder = NewRunFolder(context.paths, domain, userName, taskName, id);

  StoreRow task = CopyRow(tasks, old, key);
  // Kept in named strings because the table below holds only views; a temporary would be gone
  // before the loop reads it.
  const std::string priorityText = PadNumber(queuePriority, 6);
  const std::string repetitionText = PadNumber(repetition, 4);
  const std::pair<std::string_view, std::string_view> resets[] = {
      {field::kStatus, status::kWaiting},
      {field::kID, id},
      {field::kCurStep, "0000"},
      {field::kTCPU, kZeroDuration},
      {field::kQueuePriority, priorityText},
      {field::kIO, kZeroIoCount},
      {field::kPeakMem, kZeroCount},
      {field::kUnits, kZeroCount},
      {field::kStart, ""},
      {field::kEnd, ""},
      {field::kJobRC, "01"},
      {field::kAllR, repetitionText},
      {field::kRF, runFolder},
  };
  for (const auto& [name, value] : resets) SetCell(tasks, task, name, value);

  return {counter,         std::move(key),  tasks.Field(oldKey, field::kRF), std::move(runFolder),
          std::move(task), std::move(steps)};
}

// What follows the new rows may fail without taking the run out of the queue again.
template <typename Step>
void AfterQueued(const ServerLogFile& log, std::string_view oldKey, Step step) {
  // Exceptions end here, so one failed step neither keeps the next from running nor turns the
  // result to false.
  try {
    step();
  } catch (const std::exception& error) {
    LogFailure(log, oldKey, error.what());
  }
}

}  // namespace

std::string NewRunFolder(const QueuePaths& paths, std::string_view domain,
                         std::string_view userName, std::string_view taskName,
                         std::string_view id) {
  auto folder = RunFolderPath(paths.QueuePath, domain, userName, taskName, id);
  // No path means that one of the four parts was refused; they are passed with their labels so the
  // message can name it.
  if (!folder) {
    const NamedPart parts[] = {
        {"domain name", domain}, {"user name", userName}, {"task name", taskName}, {"task ID", id}};
    throw std::runtime_error(RefusedPathText(parts));
  }
  return std::move(*folder);
}

bool RequeueTask(const RequeueContext& context, std::string_view oldKey) {
  const ServerLogFile& log = context.report.log;
  try {
    const NextRun next = PrepareNextRun(context, oldKey);
    AddAllRows(context.lists, next.task, next.steps);
    // Only now, so a failed entry leaves the number free for the next try.
    context.counter = next.counter;

    AfterQueued(log, oldKey, [&context] { context.view.LoadTree(); });
    AfterQueued(log, oldKey, [&context, &next] {
      // Logs its own failure.
      EnsureTaskFolders(context.report, context.paths, next.key);
    });
    // Last, since its target lies in the run folder that the step before it makes.
    AfterQueued(log, oldKey, [&next] { CopyOriginalTaskFile(next.oldRunFolder, next.runFolder); });
    return true;
  } catch (const std::exception& error) {
    LogFailure(log, oldKey, error.what());
    return false;
  }
}

}  // namespace k5
