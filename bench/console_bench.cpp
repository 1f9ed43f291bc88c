#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/benchmark_runs.h"
#include "bench/support/queue_generator.h"
#include "bench/support/queue_on_disk.h"
#include "bench/support/shared_queue.h"
#include "console/display_formats.h"
#include "console/main_window.h"
#include "console/queue_views.h"
#include "console/store_table_model.h"
#include "console/task_tree.h"
#include "core/classes/job_slots.h"
#include "core/folders/task_info_file.h"
#include "core/server.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_sets.h"
#include "core/text/number_text.h"
#include "engine/control/step_control_helpers.h"
#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/schedule_rules.h"
#include "engine/steps/usage_accounting.h"
#include "engine/ticks/task_limits.h"
#include "platform/ini_settings_store.h"
#include "platform/locale_numbers.h"
#include "runner/record_codec.h"
#include "tests/support/scripted_step_runner.h"

namespace k5::bench {
namespace {

StartupResult ServerStartup() {
  StartupResult startup;
  startup.becomeServer = true;
  return startup;
}

// The main window over a generated queue, loaded from disk as at a start and shown with the
// offscreen platform. Its ticks are stopped, so that only the measured work runs.
class LoadedConsole final {
 public:
  explicit LoadedConsole(const QueueOnDisk& disk)
      : server_(std::make_unique<platform::IniSettingsStore>(disk.home().settingsFile()),
                ServerStartup(), std::make_unique<test::ScriptedStepRunner>()),
        form_(server_) {
    if (!form_.Form_Load(nullptr)) throw std::runtime_error("the queue did not load");
    for (const char* timer : {"Timer1", "Timer3"}) form_.findChild<QTimer*>(timer)->stop();
    form_.show();
    QApplication::processEvents();
  }

  MainWindow& form() { return form_; }
  Server& server() { return server_; }
  QTreeView& taskView() { return form_.views().taskListView(); }
  StoreTableModel& taskModel() { return form_.views().taskModel(); }

 private:
  Server server_;
  MainWindow form_;
};

using TextRows = std::vector<QStringList>;

// A table that shows texts it holds; a reset swaps in new rows as one change.
class TextTableModel final : public QAbstractTableModel {
 public:
  explicit TextTableModel(QStringList headers) : headers_(std::move(headers)) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return (*rows_)[static_cast<size_t>(index.row())].value(index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return headers_.value(section);
  }

  void Reset(std::shared_ptr<const TextRows> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }

 private:
  QStringList headers_;
  std::shared_ptr<const TextRows> rows_;
};

// The task list's shown texts, its headers and the size of its view.
struct ShownList {
  QStringList headers;
  std::shared_ptr<const TextRows> rows;
  QSize viewSize;
  std::vector<int> columnWidths;
};

ShownList CopyShownList(LoadedConsole& console) {
  const StoreTableModel& model = console.taskModel();
  ShownList list;
  auto rows = std::make_shared<TextRows>(static_cast<size_t>(model.rowCount()));
  for (int column = 0; column < model.columnCount(); ++column) {
    list.headers.push_back(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    list.columnWidths.push_back(console.taskView().header()->sectionSize(column));
  }
  for (int row = 0; row < model.rowCount(); ++row) {
    for (int column = 0; column < model.columnCount(); ++column) {
      (*rows)[static_cast<size_t>(row)].push_back(model.index(row, column).data().toString());
    }
  }
  list.rows = std::move(rows);
  list.viewSize = console.taskView().size();
  return list;
}

// What a task list's refresh comes down to: LoadTree, then RefreshMainView, then the events
// they leave for the views (layout and paint).
void LoadTreeAndRefresh(benchmark::State& state, const QueueOnDisk& disk) {
  LoadedConsole console(disk);
  for (auto _ : state) {
    console.form().LoadTree();
    console.form().RefreshMainView();
    QApplication::processEvents();
  }
  state.counters["rows"] = console.taskModel().rowCount();
}

// The limit of a refresh: a plain model reset of the same rows and texts in a view set up and
// sized as the task list, with the events it leaves.
void PlainModelReset(benchmark::State& state, const QueueOnDisk& disk) {
  const ShownList list = [&] {
    LoadedConsole console(disk);
    return CopyShownList(console);
  }();
  TextTableModel model(list.headers);
  model.Reset(list.rows);
  QTreeView view;
  view.setRootIsDecorated(false);
  view.setUniformRowHeights(true);
  view.setAllColumnsShowFocus(true);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setModel(&model);
  for (size_t column = 0; column < list.columnWidths.size(); ++column) {
    view.header()->resizeSection(static_cast<int>(column), list.columnWidths[column]);
  }
  view.resize(list.viewSize);
  view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    model.Reset(list.rows);
    QApplication::processEvents();
  }
  state.counters["rows"] = model.rowCount();
}

// The runs the realistic queue has going while it is measured, each in a job slot of its own.
constexpr uint8_t kRuns = 10;
// The status a running step's runner answers.
constexpr uint8_t kStepRunning = 1;
// CPU time a run adds between two ticks, in 100 ns units (20 ms).
constexpr uint64_t kCpuPerTick = 200000;

// The main window over the realistic queue with the queue started and ten of its Ready tasks
// running, each run's step answering that it runs on with a little more CPU time every tick,
// so that every tick ages the unfinished tasks, asks the runs, writes their usage and info
// files and redraws their rows.
class RunningConsole final {
 public:
  explicit RunningConsole(const QueueOnDisk& disk) : unchanged_(disk), console_(disk) {
    JobSlots& slots = server().jobSlots();
    slots.InitJobSlots(kRuns);
    slots.SetMaxRunJobs(kRuns);
    form().engine().QSS(true);
    // The first tick starts the runs; the next ones settle what a first look at a task writes.
    for (int tick = 0; tick < 3; ++tick) WholeTick();
    if (lists().taskSets().Running().size() != kRuns) {
      throw std::runtime_error("the runs did not start");
    }
  }

  MainWindow& form() { return console_.form(); }
  Server& server() { return console_.server(); }
  QueueLists& lists() { return server().lists(); }
  StoreTableModel& taskModel() { return console_.taskModel(); }

  // Each run's answers to this tick's status request and diagnostic.
  void ScriptReplies() {
    ++tick_;
    auto& runner = static_cast<test::ScriptedStepRunner&>(server().runner());
    runner.sent.clear();
    for (int slot = 1; slot <= kRuns; ++slot) {
      RunnerReply reply = test::ScriptedStepRunner::Reply(kStepRunning);
      reply.status.usageValid = 1;
      reply.status.cpuTime1 = tick_ * kCpuPerTick;
      reply.status.peakMemoryKB = 2048;
      runner.QueueReply(slot, reply);
      runner.QueueReply(slot, test::ScriptedStepRunner::Reply(kStepRunning));
    }
  }

  // Both ticks as their timers run them, then the events they leave for the views.
  void WholeTick() {
    ScriptReplies();
    form().engine().Timer1_Timer();
    form().engine().Timer3_Timer();
    QApplication::processEvents();
  }

 private:
  // The runs save the queue; the next benchmark over it finds it as this one did.
  UnchangedDatabase unchanged_;
  LoadedConsole console_;
  uint64_t tick_ = 0;
};

// One tick of the started queue with its runs going: the scheduler and monitor ticks with the
// tree and the visible list they redraw, and the events they leave for the views.
void WholeTick(benchmark::State& state, const QueueOnDisk& disk) {
  RunningConsole console(disk);
  for (auto _ : state) console.WholeTick();
  state.counters["rows"] = console.taskModel().rowCount();
}

// The floor of a whole tick: what it does to the rows, done straight on the store's sets. The
// unfinished tasks age and the Ready ones are put in order of priority; each Waiting task's
// schedule is asked; each run is asked for its status and diagnostic, its usage stored, its
// info file written and its limits checked; then each row that changed is shown anew and told
// to the view.
void WholeTickFloor(benchmark::State& state, const QueueOnDisk& disk) {
  RunningConsole console(disk);
  Server& server = console.server();
  QueueLists& lists = console.lists();
  Store& tasks = lists.taskStore();
  Store& shown = lists.taskList();
  const TaskSets& sets = lists.taskSets();
  const ReportContext report = server.reportContext();
  HolidayCalendar holidays(server.paths());
  const ScheduleContext schedule{lists, report, server.paths(), console.form().engine().commands(),
                                 holidays};
  TaskLimits limits(lists, server.classes(), server.jobSlots(), server.clock(), server.log());
  const int priority = tasks.CellIndex(field::kQueuePriority);
  const int curStep = tasks.CellIndex(field::kCurStep);
  const int jobIndex = tasks.CellIndex(field::kJobIndex);
  const DisplayLocale locale{platform::ThousandsSeparator(), QLocale::system()};
  for (auto _ : state) {
    console.ScriptReplies();
    const std::vector<const StoreRow*> unfinished = sets.Unfinished();
    for (const StoreRow* row : unfinished) {
      tasks.SetCell(*row, priority, PadNumber(ParseWhole<int32_t>(row->Cell(priority)) + 1, 6));
    }
    benchmark::DoNotOptimize(tasks.KeysSortedBy(priority, SortOrder::kDescending, sets.Ready()));
    for (const StoreRow* row : sets.Waiting()) CheckRepetition(schedule, row->Key());
    for (const StoreRow* row : sets.Running()) {
      const std::string& key = row->Key();
      const auto slot = ParseWhole<uint8_t>(row->Cell(jobIndex));
      const RunnerReply reply = server.runner().ExchangeWithStepRunner(slot, runner::kCodeStat);
      UpdateStepUsage(lists, server.classes(), key, ParseWhole<int32_t>(row->Cell(curStep)), false,
                      control::UsageOf(reply.status));
      console.form().engine().control().RunDiagnostic(key);
      WriteTaskInfoFile(report, key);
      benchmark::DoNotOptimize(limits.CheckTaskLimits(key));
    }
    for (const StoreRow* row : unfinished) {
      const StoreRow& shownRow = shown.Row(row->Key());
      for (int column = 2; column <= shown.ColumnCount(); ++column) {
        const std::string& field = shown.ColumnAt(column).key;
        if (field == field::kCurRepeat) continue;
        shown.SetCell(shownRow, column - 1,
                      TaskCellText(field, row->Cell(tasks.CellIndex(field)), locale));
      }
      console.taskModel().CellsChangedAt(shown.PositionOf(shownRow) - 1, 1,
                                         shown.ColumnCount() - 1);
    }
    QApplication::processEvents();
  }
  state.counters["rows"] = console.taskModel().rowCount();
}

// Shape by shape and size by size, so that each queue is laid out once for the benchmarks
// over it.
void RegisterBenchmarks(SharedQueue& shared) {
  using Run = void (*)(benchmark::State&, const QueueOnDisk&);
  struct Pair {
    QueueShape shape;
    std::pair<const char*, Run> item;
    std::pair<const char*, Run> limit;
  };
  const Pair pairs[] = {
      {QueueShape::kMixed,
       {"BM_LoadTreeAndRefresh", &LoadTreeAndRefresh},
       {"BM_PlainModelReset", &PlainModelReset}},
      {QueueShape::kRealistic,
       {"BM_WholeTick", &WholeTick},
       {"BM_WholeTickFloor", &WholeTickFloor}},
  };
  for (const Pair& pair : pairs) {
    for (const int32_t tasks : {1000, 10000, 100000}) {
      for (const auto& [name, run] : {pair.item, pair.limit}) {
        benchmark::RegisterBenchmark(
            (std::string(name) + "/" + std::to_string(tasks)).c_str(),
            [&shared, tasks, run, shape = pair.shape](benchmark::State& state) {
              run(state, shared.Get(tasks, shape));
            })
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace
}  // namespace k5::bench

int main(int argc, char** argv) {
  // The console is measured offscreen whatever display there is.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  k5::bench::SharedQueue shared;
  k5::bench::RegisterBenchmarks(shared);
  return k5::bench::RunChosenBenchmarks(argc, argv);
}
