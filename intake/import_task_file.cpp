/*
 * Turns a file of the input queue folder into rows of the task and step stores. QueueTaskFile
 * reads the file, has PrepareTask check and convert it, enters the rows and then writes the task's
 * own files. It does not save, and hands back the submitted file so that the caller can remove it
 * after its save; ImportTaskFile is a caller that does so in one go. A failure before the rows are
 * in refuses the file, while a later one is logged and leaves the task queued.
 */
#include "intake/import_task_file.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/classes/class_table.h"
#include "core/clock.h"
#include "core/console_view.h"
#include "core/database/journal/queue_changes.h"
#include "core/database/requeue_task.h"
#include "core/database/task_counter.h"
#include "core/dates/date_texts.h"
#include "core/files/folder_probes.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/prune_run_folders.h"
#include "core/folders/run_folders.h"
#include "core/folders/task_folder.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/log/clipped_text.h"
#include "core/log/server_log.h"
#include "core/startup/computer_name.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "engine/queue_commit.h"
#include "intake/submit_user_file.h"
#include "intake/task_file_checks.h"
#include "intake/task_file_reader.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

constexpr std::string_view kZeroDuration = "0:00:00:00:000";
constexpr std::string_view kZeroIoCount = "00000000000000";
constexpr std::string_view kZeroCount = "000000000";

using Fields = std::vector<std::pair<std::string_view, std::string>>;

// A row not yet in any store; its fields are set in the order of the list once the row has been
// added.
struct NewRow {
  std::string key;
  std::string text;
  Fields fields;
};

// The rows of the task, complete before any of them goes in.
struct NewTask {
  // The same path as in the task row's kRF field, kept here so that the files can be written
  // without searching the fields.
  std::string runFolder;
  NewRow task;
  std::vector<NewRow> steps;
};

std::string InvalidFileText(const std::string& path) {
  return "File \"" + path + "\" is invalid and it will be deleted.\r\n";
}

// Code 1 gives priority 1, codes 2 to 5 take theirs from a setting, and other codes give 0. The
// class then caps the value: code 3 with kJQPN at 500 in a class limited to 300 gives "000300".
std::string QueuePriority(const TaskFileGeneral& general, const SettingsStore& settings,
                          const ClassTable& classes) {
  const auto code = ConvertTag<int32_t>("QUEUEPRIORITY", general.queuePriority);
  const SettingKey* const byCode[] = {&setting::kJQPL, &setting::kJQPN, &setting::kJQPH,
                                      &setting::kJQPIE};
  int32_t value = 0;
  if (code == 1) {
    value = 1;
  } else if (code >= 2 && code <= 5) {
    // Code 2 is the first entry, hence the offset; the range check above keeps the index between 0
    // and 3.
    const SettingKey& key = *byCode[code - 2];
    value = ConvertTag<int32_t>("setting " + std::string(key.name), ReadSetting(settings, key));
  }
  const int32_t classLimit =
      classes.Class(classes.ClassIndex(general.taskClass)).ClassQueuePriority;
  return PadNumber(std::min(value, classLimit), 6);
}

// An empty text or "0" takes the default "08"; other numbers are padded to two digits, so "4"
// becomes "04".
std::string TaskMaxRc(std::string_view maxRc) {
  if (maxRc.empty() || maxRc == "0") return "08";
  return PadNumber(ConvertTag<int32_t>("MAXRC", maxRc), 2);
}

// Builds the row without touching a store. The names given to ConvertTag carry the step's number,
// as in "MINRC of step 2", to tell the steps of one file apart.
NewRow StepRow(std::string_view taskKey, int32_t number, const TaskFileStep& step) {
  const std::string of = " of step " + std::to_string(number);
  const auto tag = [&of](std::string_view name) { return std::string(name) + of; };
  // Only the lowest bit decides the field below: 3 gives "Yes" and 2 gives "No".
  const auto execute = ConvertTag<int32_t>(tag("EXECUTE"), step.execute);
  const auto buffHeight = ConvertTag<int32_t>(tag("BUFFHEIGHT"), step.buffHeight);
  const auto buffWidth = ConvertTag<int32_t>(tag("BUFFWIDTH"), step.buffWidth);
  int32_t minRc = ConvertTag<int32_t>(tag("MINRC"), step.minRc);
  std::string minRcText = step.minRc;
  // A minimum of 0 is raised to 1, in the number and in the text alike, since the number is
  // compared below and the text is stored.
  if (minRc == 0) {
    minRc = 1;
    minRcText = "1";
  }
  const auto maxRc = ConvertTag<int32_t>(tag("MAXRC"), step.maxRc);
  // The maximum never falls below the minimum: 5 and 3 are stored as 5 and 5, and 0 and 0 as 1 and
  // 1. A maximum within range keeps the text of the file.
  const std::string maxRcText = maxRc < minRc ? minRcText : step.maxRc;

  return {StepKey(taskKey, number),
          StepText(number),
          {
              {field::kCommand, step.command},
              {field::kFileRC, step.fileRc},
              {field::kExecute, (execute & 1) != 0 ? "Yes" : "No"},
              {field::kWorkDir, step.workingDirectory.empty() ? "%K5S%" : step.workingDirectory},
              {field::kEnviron, step.environment},
              {field::kBuffHeight, PadNumber(buffHeight, 4)},
              {field::kBuffWidth, PadNumber(buffWidth, 4)},
              {field::kStepStatus, std::string(step_status::kPending)},
              {field::kStepRC, "00"},
              {field::kMinRC, minRcText},
              {field::kMaxRC, maxRcText},
              {field::kSTCPU, std::string(kZeroDuration)},
              {field::kParent, std::string(taskKey)},
              {field::kSIO, std::string(kZeroIoCount)},
              {field::kSPeakMem, std::string(kZeroCount)},
              {field::kSUnits, std::string(kZeroCount)},
              {field::kSSMem, "0"},
          }};
}

// Checks and converts everything before a row goes in, so that a refusal leaves no row. Only
// a file that names this computer and holds usable names takes a task number; once taken, the
// number stays used whatever follows.
NewTask PrepareTask(const ImportContext& context, const TaskFileGeneral& general,
                    const std::vector<TaskFileStep>& steps) {
  CheckTaskFileRules(general, steps, GetLocalComputerName());

  // Numbers still held by a queued task or an unpruned run folder are passed over.
  const int32_t number = context.counter.TakeNextTaskNumber([&](int32_t candidate) {
    return TaskNumberInUse(context.lists, context.paths, general.domain, general.user,
                           general.taskName, candidate);
  });
  // Checked after the number is taken, so a file refused for its password still uses one up.
  CheckTaskPassword(general);
  // The padded number, such as "000042" for 42, goes into both the run folder's path and the kID
  // field.
  const std::string id = PadNumber(number, 6);
  std::string key = TaskKey(number, general.taskName);
  std::string runFolder =
      NewRunFolder(context.paths, general.domain, general.user, general.taskName, id);

  const int32_t stepCount = static_cast<int32_t>(steps.size());
  // Several of these values are converted while the list is built. An exception here still finds
  // the stores untouched, because the rows go in only after this function returns.
  Fields fields = {
      {field::kStatus, std::string(status::kWaiting)},
      {field::kUserName, general.user},
      {field::kPassword, general.password},
      {field::kDomain, general.domain},
      {field::kServer, general.subServer},
      {field::kJobReport, general.taskReportFile},
      {field::kDependency, general.dependent},
      {field::kQueuePriority, QueuePriority(general, context.settings, context.report.classes)},
      {field::kCPU, PadNumber(ConvertTag<uint8_t>("CPUPRIORITY", general.cpuPriority), 2)},
      {field::kMaxRC, TaskMaxRc(general.maxRc)},
      {field::kSchTime, ConvertScheduledTime(general.scheduledTime)},
      {field::kMaxRunTime, PadNumber(ConvertTag<int32_t>("MAXTIME", general.maxTime), 9)},
      {field::kClass, general.taskClass},
      {field::kRepeat, ValidTaskRepeat(general.taskRepeat)},
      {field::kCurRepeat, "0"},
      {field::kSubTime, FormatTimestamp(context.report.clock.Now())},
      {field::kCurStep, "0000"},
      {field::kTCPU, std::string(kZeroDuration)},
      {field::kAllR, "0001"},
      {field::kIO, std::string(kZeroIoCount)},
      {field::kPeakMem, std::string(kZeroCount)},
      {field::kUnits, std::string(kZeroCount)},
      {field::kRF, runFolder},
      {field::kJobRC, "01"},
      {field::kRepCancel, general.repeatCancel},
      {field::kID, id},
      {field::kAllSteps, PadNumber(stepCount, 4)},
  };

  std::vector<NewRow> stepRows;
  stepRows.reserve(steps.size());
  // Step numbers start at 1 and the vector at 0, so step 1 comes from steps[0].
  for (int32_t n = 1; n <= stepCount; ++n) stepRows.push_back(StepRow(key, n, steps[n - 1]));

  NewRow task{key, general.taskName, std::move(fields)};
  // The run folder can be moved out because the kRF field already holds its own copy.
  return {std::move(runFolder), std::move(task), std::move(stepRows)};
}

// Enters the rows; when one cannot enter, those already in are taken out again.
void AddRows(QueueLists& lists, const NewTask& task) {
  // The keys are views into `task`, which outlives this list, so nothing is copied for the undo.
  std::vector<std::pair<Store*, std::string_view>> added;
  const auto add = [&added](Store& store, const NewRow& row) {
    store.AddRow(row.key, row.text);
    // Noted between adding the row and setting its fields: a row whose field cannot be set is
    // taken out again, while a row that AddRow refused is not noted and so never removed.
    added.emplace_back(&store, row.key);
    for (const auto& [name, value] : row.fields) store.SetField(row.key, name, value);
  };
  try {
    add(lists.taskStore(), task.task);
    for (const NewRow& step : task.steps) add(lists.stepStore(), step);
  } catch (...) {
    for (const auto& [store, key] : added) store->RemoveRow(key);
    // Passed on after the undo, so that QueueTaskFile can log the reason and refuse the file.
    throw;
  }
}

// The bytes that were read, so that the copy is the task that was queued; private to the
// user, and a link planted at the target is replaced, never followed.
void CopyTaskFile(std::string_view bytes, std::string_view runFolder) {
  const auto target = FileInRunFolder(runFolder, kOriginalTaskFileName);
  if (!target) throw std::runtime_error("The task has no run folder.");
  // The result is an error code, with 0 for success; it becomes an exception so that AfterQueued
  // logs it together with the task's key.
  if (const int code = platform::WriteFileAtomically(*target, bytes); code != 0) {
    throw std::runtime_error("The file \"" + *target +
                             "\" cannot be written: " + std::generic_category().message(code));
  }
}

// What follows the new rows may fail without taking the task out of the queue again.
template <typename Step>
void AfterQueued(const ServerLogFile& log, std::string_view taskKey, Step step) {
  // Only exceptions derived from std::exception end here; the steps passed in must throw no other
  // kind if the task's remaining work is to go on.
  try {
    step();
  } catch (const std::exception& error) {
    log.ServerLog("Error occurred while queuing the task file! (" + std::string(taskKey) + ")\n" +
                  error.what());
  }
}

// The task's own files; the database and the submitted file wait for the save.
void FinishQueuedTask(const ImportContext& context, const NewTask& task, std::string_view bytes,
                      const TaskFileGeneral& general) {
  // Each step below has a guard of its own, so a failed copy, for instance, does not keep the task
  // info file from being written.
  const ServerLogFile& log = context.report.log;
  const std::string& key = task.task.key;
  // The callees log their own failures; what they throw is logged here.
  AfterQueued(log, key, [&] { EnsureTaskFolders(context.report, context.paths, key); });
  AfterQueued(log, key, [&] { CopyTaskFile(bytes, task.runFolder); });
  AfterQueued(log, key,
              [&] { PruneRunFolders(context.lists, context.paths, context.settings, log, key); });
  AfterQueued(log, key, [&] { WriteTaskInfoFile(context.report, key); });
  AfterQueued(log, key, [&] {
    WriteSubmitUserFile(general.subUser, general.subDomain, general.subServer, task.runFolder, log);
  });
}

// The answer of a file that queued no task.
TaskFileIntake Answered(bool answer) { return {answer, std::nullopt, false}; }

}  // namespace

bool IsSubmittableName(std::string_view fileName) {
  // The folder's marker file is ruled out by name, so it cannot be submitted as a task.
  return IsPlainTaskFileName(fileName) && fileName != kFolderMarkerName;
}

// There are three outcomes: `queued` is set and the task is in the stores, `stillOpen` asks the
// caller to try again later, or neither is set and `answer` is final.
TaskFileIntake QueueTaskFile(const ImportContext& context, std::string_view fileName,
                             bool lastAttempt) {
  if (!IsSubmittableName(fileName)) return Answered(false);
  const std::string path = context.paths.InQueuePath + std::string(fileName);
  // A file that is not there answers true, as there is nothing to queue, whereas an unusable name
  // answers false.
  if (FindFirstName(path).empty()) return Answered(true);
  const ServerLogFile& log = context.report.log;

  TaskFileGeneral general;
  std::vector<TaskFileStep> steps;
  std::vector<TaskFileTransfer> transfers;
  std::vector<TaskFileEnviron> environs;
  std::string readError;
  TaskFileSource source;
  const bool read =
      ReadTaskFile(path, context.alphabets, general, steps, transfers, environs, readError, source);
  // Ties a later removal to the file as it was read. The content goes along only after a whole
  // read, since part of it would not stand for the file.
  const SubmittedFile found =
      FoundFile(path, source.identity,
                source.readWhole ? std::optional<std::string_view>(source.bytes) : std::nullopt);
  if (!read) {
    // Removing it now would take it from under the client that still writes it.
    if (source.stillOpen) {
      // Nothing is logged or removed before the last attempt, so a retry finds everything as it
      // was.
      if (!lastAttempt) return {false, std::nullopt, true};
      log.ServerLog("File \"" + path +
                    "\" is still open in another program and it is left in place.\r\n" + readError);
      return Answered(false);
    }
    log.ServerLog(InvalidFileText(path) + readError);
    RemoveFoundFile(found, log);
    // A file that cannot be read answers true once it is dealt with; one that reads well but is
    // refused further down answers false.
    return Answered(true);
  }

  NewTask task;
  try {
    // Either call may throw without leaving a row behind, as PrepareTask enters none and AddRows
    // undoes its own, so the handler only has to deal with the file.
    task = PrepareTask(context, general, steps);
    AddRows(context.lists, task);
  } catch (const std::exception& failure) {
    // Other exceptions have no number of their own and are logged with 0.
    const auto* error = dynamic_cast<const AppError*>(&failure);
    // The description may quote a value of the file at any length.
    log.ServerLog(InvalidFileText(path) +
                  "Error #: " + std::to_string(error ? error->Number() : 0) + " - " +
                  ClippedText(error ? error->Description() : std::string(failure.what())));
    RemoveFoundFile(found, log);
    return Answered(false);
  }
  // From here on the task is queued, and what fails in its folders no longer changes the answer.
  FinishQueuedTask(context, task, source.bytes, general);
  QueuedTaskFile queued{task.task.key, found, {std::string(fileName), source.state}};
  // The journal is optional; where there is one, it learns which submitted file the task came from
  // before the caller saves.
  if (context.journal != nullptr) context.journal->NoteSubmittedFile(queued.taskKey, queued.input);
  return {true, std::move(queued), false};
}

bool ImportTaskFile(const ImportContext& context, std::string_view fileName) {
  // This caller cannot come back later, so it asks for the last attempt: a file still open then
  // gives a final false.
  TaskFileIntake intake = QueueTaskFile(context, fileName, true);
  if (!intake.queued) return intake.answer;
  // A failed redraw is only logged, so it cannot keep the task from being saved.
  AfterQueued(context.report.log, intake.queued->taskKey, [&] { context.view.LoadTree(); });
  // After a failed save the task stays in the stores and its submitted file in the folder, since
  // the removal below is not reached.
  if (!context.commit.Save()) return false;
  RemoveFoundFile(intake.queued->file, context.report.log);
  return true;
}

}  // namespace k5
