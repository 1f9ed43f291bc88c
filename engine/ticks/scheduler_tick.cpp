#include "engine/ticks/scheduler_tick.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "core/classes/job_slots.h"
#include "core/console_view.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/changed_rows.h"
#include "core/store/field_cell.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_rows.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/schedule/schedule_rules.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/step_sequencing.h"
#include "engine/steps/task_hold.h"

namespace k5 {

namespace {

constexpr std::string_view kCheckError = "Error occurred while checking queue.";
constexpr std::string_view kErrorBreak = "\r\n\r\n";
// Above this a priority starts again from the bottom, so that aging never overflows.
constexpr int32_t kAgingCeiling = 2'000'000'000;
constexpr int kPriorityDigits = 6;
constexpr char kReleasedMark = '$';

enum Pass { kAgingPass, kStartPass, kReleasePass };

using RowErrors = std::map<std::string, std::string, std::less<>>;

// The rows one pass skipped. What the pass met is what the next tick compares against.
class SkippedRows final {
 public:
  SkippedRows(const ServerLogFile& log, RowErrors& lastTick) : log_(log), lastTick_(lastTick) {}
  SkippedRows(const SkippedRows&) = delete;
  SkippedRows& operator=(const SkippedRows&) = delete;
  ~SkippedRows() { lastTick_ = std::move(thisTick_); }

  void Skip(const std::string& taskKey, const std::exception& error) {
    std::string message =
        std::string(kCheckError) + " (" + taskKey + ")" + std::string(kErrorBreak) + error.what();
    const auto last = lastTick_.find(taskKey);
    if (last == lastTick_.end() || last->second != message) log_.ServerLog(message);
    thisTick_[taskKey] = std::move(message);
  }

 private:
  const ServerLogFile& log_;
  RowErrors& lastTick_;
  RowErrors thisTick_;
};

// The row in hand is read and written without a lookup by key.
void AgeRow(Store& store, const StoreRow& row, FieldCell& priorityCell, FieldCell& statusCell) {
  const std::string& text = row.Cell(priorityCell());
  if (text.empty() || BaseStatus(row.Cell(statusCell())) == status::kComplete) {
    return;
  }
  auto priority = ParseWhole<int32_t>(text);
  if (priority > kAgingCeiling) priority = 1;
  if (priority != 0) store.SetCell(row, priorityCell(), PadNumber(priority + 1, kPriorityDigits));
}

// Only unfinished tasks age, so only they are visited, in store order. Ageing neither adds nor
// removes a row, and writes never move one.
void AgingPass(const SchedulerTickContext& context) {
  Store& store = context.engine.lists.taskStore();
  SkippedRows skipped(context.engine.report.log, context.state.rowErrors[kAgingPass]);
  FieldCell priorityCell(store, field::kQueuePriority);
  FieldCell statusCell(store, field::kStatus);
  const ChangedRows::Unnoted unsaved(context.savedTasks);
  for (const StoreRow* row : context.rows.Unfinished()) {
    try {
      AgeRow(store, *row, priorityCell, statusCell);
    } catch (const std::exception& error) {
      skipped.Skip(row->Key(), error);
    }
  }
}

struct StartPassResult {
  bool started = false;  // a run went "Running"
  bool ended = false;    // a run began and ended at once (no step to run, or no start)
};

StartPassResult StartPass(const SchedulerTickContext& context) {
  const EngineContext& engine = context.engine;
  Store& store = engine.lists.taskStore();
  StartPassResult result;
  // Only Ready tasks can start; they are visited by priority, highest first, without
  // re-sorting the whole store. Afterwards the store takes its own order again.
  struct ResortAfterwards {
    Store& store;
    ~ResortAfterwards() { store.Resort(); }
  } resort{store};
  const std::vector<std::string> ready =
      store.KeysSortedBy(store.ColumnPosition(field::kQueuePriority) - 1, SortOrder::kDescending,
                         context.rows.Ready());
  SkippedRows skipped(engine.report.log, context.state.rowErrors[kStartPass]);
  for (const std::string& taskKey : ready) {
    try {
      if (engine.lists.GFL(kTaskStore, taskKey, field::kStatus) != status::kReady) continue;
      uint8_t slot = 0;
      if (!engine.report.slots.FindFreeJobIndex(slot)) break;
      if (StartNextStep(engine, true, taskKey, slot)) {
        result.started = true;
      } else {
        result.ended = true;
      }
    } catch (const std::exception& error) {
      skipped.Skip(taskKey, error);
    }
  }
  return result;
}

// Takes the refreshes that the checks of one pass ask for, so that the view is refreshed once
// after the pass instead of once for each task checked; info files are written as asked.
class RefreshAfterPass final : public TaskViewRefresh {
 public:
  explicit RefreshAfterPass(TaskViewRefresh& view) : view_(view) {}
  RefreshAfterPass(const RefreshAfterPass&) = delete;
  RefreshAfterPass& operator=(const RefreshAfterPass&) = delete;

  void RefreshMainView() override { wanted_ = true; }
  // The one refresh, when any check asked for it.
  void AfterPass() {
    if (wanted_) view_.RefreshMainView();
  }
  bool WriteTaskInfoFile(const std::string& taskKey) override {
    return view_.WriteTaskInfoFile(taskKey);
  }

 private:
  TaskViewRefresh& view_;
  bool wanted_ = false;
};

// True when a task was released. Only "Waiting" tasks are visited, in store order. A release
// writes fields only: it neither adds nor removes a row, and writes never move one, so the
// rows are held through the pass; each is looked at as it stands when its turn comes.
bool ReleasePass(const SchedulerTickContext& context) {
  QueueLists& lists = context.engine.lists;
  const ScheduleContext& rules = context.schedule;
  RefreshAfterPass refresh(rules.commands.view);
  const TaskCommandContext commands{rules.commands.lists, rules.commands.control, refresh};
  const ScheduleContext schedule{rules.lists, rules.report, rules.paths, commands, rules.holidays};
  bool released = false;
  SkippedRows skipped(context.engine.report.log, context.state.rowErrors[kReleasePass]);
  const Store& store = lists.taskStore();
  FieldCell statusCell(store, field::kStatus);
  FieldCell dependencyCell(store, field::kDependency);
  for (const StoreRow* waiting : context.rows.Waiting()) {
    const StoreRow& row = *waiting;
    const std::string& taskKey = row.Key();
    try {
      if (row.Cell(statusCell()) != status::kWaiting) continue;
      const std::string dependency = row.Cell(dependencyCell());
      if (!dependency.empty() && dependency.front() != kReleasedMark) continue;
      if (CheckRepetition(schedule, taskKey)) {
        // The name stays for display; this run no longer counts as released for the next.
        if (!dependency.empty()) {
          lists.WIN(kTaskStore, taskKey, field::kDependency,
                    std::string_view(dependency).substr(1));
        }
        released = true;
      }
    } catch (const std::exception& error) {
      skipped.Skip(taskKey, error);
    }
  }
  refresh.AfterPass();
  return released;
}

}  // namespace

void SchedulerTick(const SchedulerTickContext& context) {
  try {
    AgingPass(context);
    const StartPassResult start = StartPass(context);
    // Each start is on disk before its runner; a run that ended at once is put there now.
    if (start.started || start.ended) context.saveQueueDatabase();
    const bool released = ReleasePass(context);
    if (start.started || released) context.view.LoadTree();
  } catch (const std::exception& error) {
    context.engine.report.log.ServerLog(std::string(kCheckError) + std::string(kErrorBreak) +
                                        error.what());
  }
}

}  // namespace k5
