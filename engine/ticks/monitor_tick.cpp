#include "engine/ticks/monitor_tick.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "core/classes/job_slots.h"
#include "core/clock.h"
#include "core/console_view.h"
#include "core/dates/date_texts.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/startup/settings_keys.h"
#include "core/step_runner_link.h"
#include "core/store/field_cell.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/store/task_rows.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/run_completion.h"
#include "engine/steps/step_sequencing.h"
#include "engine/steps/usage_accounting.h"
#include "engine/ticks/task_limits.h"
#include "runner/record_codec.h"

namespace k5 {

namespace {

constexpr std::string_view kCheckError = "Error occurred while checking tasks.";
constexpr std::string_view kErrorBreak = "\r\n\r\n";
// The diagnostic goes out every DiagC \ 5000 ticks (every tick below 10000).
constexpr int64_t kDiagnosticUnit = 5000;
// From this diagnostic interval on, the info file is rewritten only every sixth tick.
constexpr int64_t kInfoFileEvery = 6;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;

using RowErrors = std::map<std::string, std::string, std::less<>>;

// What one tick found, and what it does once every row is seen.
struct TickFlags {
  bool saveDatabase = false;  // a step ended
  bool refresh = false;       // a task ran or was removed
  // Finished tasks past their time in the queue, removed together once the walk is done.
  std::vector<std::string> expired;
};

// Which of the interval's tasks fall on this tick.
struct Cadence {
  int64_t diagnosticTicks = 0;
  uint16_t tick = 0;

  bool DiagnosticDue() const { return tick >= diagnosticTicks; }
  bool InfoFileDue() const {
    return diagnosticTicks < kInfoFileEvery || tick % kInfoFileEvery == 0;
  }
};

// One task's fields, its row found once. No row leaves the store during the walk.
class TaskRow final {
 public:
  TaskRow(const QueueLists& lists, const std::string& taskKey)
      : store_(lists.taskStore()), row_(store_.Row(taskKey)) {}
  const std::string& Text(std::string_view field) const {
    return row_.Cell(store_.ColumnPosition(field) - 1);
  }
  int32_t Number(std::string_view field) const { return ParseWhole<int32_t>(Text(field)); }

 private:
  const Store& store_;
  const StoreRow& row_;
};

// How long a finished task stays, and the moment the tick measures it against.
struct Retention {
  int64_t seconds = 0;
  DateTime now;
};

// The rows the tick acts on, in store order: the runs it asks and the finished tasks past their
// time in the queue; no other row would do anything. No row leaves the store during the walk,
// and rows that enter keep their place in memory, so the rows can be held instead of their keys.
std::vector<const StoreRow*> RowsToVisit(const Store& store, const TaskRows& sets,
                                         const Retention& retention) {
  std::vector<const StoreRow*> rows = sets.Running();
  const std::vector<const StoreRow*> expired = sets.Finished(
      [&retention](DateTime end) { return end.AddSeconds(retention.seconds) < retention.now; });
  rows.insert(rows.end(), expired.begin(), expired.end());
  store.PutInStoreOrder(rows);
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// The step in the slot has ended: its result is recorded, then the next step chained or the
// run completed.
void EndStep(const MonitorTickContext& context, const std::string& taskKey, uint8_t slot,
             TickFlags& flags) {
  const EngineContext& engine = context.engine;
  QueueLists& lists = engine.lists;
  const ReportContext& report = engine.report;
  const TaskRow task(lists, taskKey);
  // Every field is read before the runner is told to end, so a field that is no number
  // leaves the run as it stands instead of half ended.
  const int32_t stepNo = task.Number(field::kCurStep);
  const int32_t allSteps = task.Number(field::kAllSteps);
  const int32_t maxRc = task.Number(field::kMaxRC);
  int32_t taskRc = task.Number(field::kJobRC);
  const bool moreRuns = ReadsAsTrue(task.Text(field::kNIzv));

  flags.saveDatabase = true;
  const RunnerReply reply = engine.runner.ExchangeWithStepRunner(slot, runner::kCodeEnd);
  const int32_t rc = reply.status.returnCode;
  UpdateStepUsage(lists, report.classes, taskKey, stepNo, true, control::UsageOf(reply.status));
  const std::string stepKey = StepKey(taskKey, stepNo);
  lists.WIN(kStepStore, stepKey, field::kStepStatus, step_status::kComplete);
  lists.WIN(kStepStore, stepKey, field::kStepRC, PadNumber(rc, 2));
  if (reply.status.textLength > 0) {
    WriteTaskReport(report, taskKey, control::kDataBlock, true, reply.text, slot, kReportEnd);
  }
  WriteTaskReport(report, taskKey, step_status::kComplete, true, std::to_string(stepNo), slot,
                  kReportEnd);
  CopyTaskReport(report, slot, taskKey);

  // A task code of 0 or 99 (cancelled) stays for the rest of the run.
  if (taskRc > 0 && taskRc != control::kCancelReturnCode) {
    lists.WIN(kTaskStore, taskKey, field::kJobRC, PadNumber(rc, 2));
    taskRc = rc;
  }
  // A step that ends with 0, or the last one, completes the task at once.
  if (stepNo != allSteps && rc != 0 && StartFollowingStep(engine, taskKey, slot)) {
    WriteTaskInfoFile(report, taskKey);
    return;
  }
  const std::string_view finalStatus =
      report.slots.JobInfo(slot).Cancelling ? status::kCompleteCancelled : status::kComplete;
  CompleteRun(engine, taskKey, slot, {finalStatus, taskRc, maxRc, moreRuns});
}

// A step that still runs: its usage, the diagnostic, the info file and the limits.
void WatchStep(const MonitorTickContext& context, const std::string& taskKey, uint8_t slot,
               const runner::StatusReply& reply, const Cadence& cadence) {
  const EngineContext& engine = context.engine;
  const ReportContext& report = engine.report;
  if (reply.usageValid == 1) {
    const int32_t stepNo = TaskRow(engine.lists, taskKey).Number(field::kCurStep);
    UpdateStepUsage(engine.lists, report.classes, taskKey, stepNo, false, control::UsageOf(reply));
    if (cadence.DiagnosticDue()) context.control.RunDiagnostic(taskKey);
  }
  if (cadence.InfoFileDue()) WriteTaskInfoFile(report, taskKey);
  const std::string broken = context.limits.CheckTaskLimits(taskKey);
  if (broken.empty()) return;
  WriteTaskReport(report, taskKey, control::kDataBlock, false, broken, slot, kReportEnd);
  // A cleanup step over its own allowance is not cancelled again but stopped.
  if (report.slots.JobInfo(slot).Cancelling) {
    context.control.StopRunningTask(taskKey);
  } else {
    context.control.CancelRunningTask(taskKey);
  }
}

// The fields that the walk reads of every task, their cells looked up once per tick.
struct WalkCells {
  explicit WalkCells(const Store& tasks)
      : status(tasks, field::kStatus), jobIndex(tasks, field::kJobIndex), end(tasks, field::kEnd) {}
  FieldCell status;
  FieldCell jobIndex;
  FieldCell end;
};

void CheckRetention(const StoreRow& row, WalkCells& cells, const Retention& retention,
                    TickFlags& flags) {
  if (BaseStatus(row.Cell(cells.status())) != status::kComplete) return;
  const std::string& end = row.Cell(cells.end());
  if (end.empty()) return;
  if (ParseDateText(end).AddSeconds(retention.seconds) < retention.now) {
    flags.expired.push_back(row.Key());
    flags.refresh = true;
  }
}

void MonitorRow(const MonitorTickContext& context, const StoreRow& row, WalkCells& cells,
                const Cadence& cadence, const Retention& retention, TickFlags& flags) {
  const std::string& taskKey = row.Key();
  const std::string& current = row.Cell(cells.status());
  const std::string& jobIndex = row.Cell(cells.jobIndex());
  // A held step is suspended: it is not asked until it is resumed.
  if ((current == status::kRunning || current == status::kRunningCancelling) && !jobIndex.empty()) {
    flags.refresh = true;
    const auto slot = ParseWhole<uint8_t>(jobIndex);
    const RunnerReply reply = context.engine.runner.ExchangeWithStepRunner(slot, runner::kCodeStat);
    if (reply.status.state < runner::kStateEnded) {
      WatchStep(context, taskKey, slot, reply.status, cadence);
    } else {
      EndStep(context, taskKey, slot, flags);
    }
  }
  CheckRetention(row, cells, retention, flags);
}

}  // namespace

void MonitorTick(const MonitorTickContext& context) {
  try {
    const SettingsStore& settings = context.engine.settings;
    MonitorTickState& state = context.state;
    TickFlags flags;
    const Cadence cadence{ReadWholeSetting(settings, setting::kDiagC) / kDiagnosticUnit,
                          ++state.tickCounter};
    const Retention retention{ReadWholeSetting(settings, setting::kTIQH) * kSecondsPerHour +
                                  ReadWholeSetting(settings, setting::kTIQM) * kSecondsPerMinute,
                              context.engine.report.clock.Now()};

    const ServerLogFile& log = context.engine.report.log;
    RowErrors thisTick;
    const Store& tasks = context.engine.lists.taskStore();
    const std::vector<const StoreRow*> rows = RowsToVisit(tasks, context.rows, retention);
    WalkCells cells(tasks);
    // The rows as they stood when the tick began, from the last to the first: a re-run that
    // enters waits for the next tick, and no row is visited twice.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      const std::string& key = (*row)->Key();
      try {
        MonitorRow(context, **row, cells, cadence, retention, flags);
      } catch (const std::exception& error) {
        std::string message =
            std::string(kCheckError) + " (" + key + ")" + std::string(kErrorBreak) + error.what();
        const auto last = state.rowErrors.find(key);
        if (last == state.rowErrors.end() || last->second != message) log.ServerLog(message);
        thisTick[key] = std::move(message);
      }
    }
    state.rowErrors = std::move(thisTick);
    if (!flags.expired.empty()) context.control.RemoveTasks(flags.expired, true);

    if (cadence.DiagnosticDue()) state.tickCounter = 0;
    if (flags.saveDatabase) context.saveQueueDatabase();
    if (flags.refresh) context.view.LoadTree();
  } catch (const std::exception& error) {
    context.engine.report.log.ServerLog(std::string(kCheckError) + std::string(kErrorBreak) +
                                        error.what());
  }
}

}  // namespace k5
