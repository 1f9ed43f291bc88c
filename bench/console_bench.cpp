#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/queue_on_disk.h"
#include "bench/support/shared_queue.h"
#include "console/main_window.h"
#include "console/queue_views.h"
#include "console/store_table_model.h"
#include "console/task_tree.h"
#include "core/server.h"
#include "platform/ini_settings_store.h"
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

// Size by size, so that each queue is laid out once for both.
void RegisterBenchmarks(SharedQueue& shared) {
  using Run = void (*)(benchmark::State&, const QueueOnDisk&);
  for (const int32_t tasks : {1000, 10000, 100000}) {
    for (const auto& [name, run] :
         {std::pair<const char*, Run>{"BM_LoadTreeAndRefresh", &LoadTreeAndRefresh},
          std::pair<const char*, Run>{"BM_PlainModelReset", &PlainModelReset}}) {
      benchmark::RegisterBenchmark(
          (std::string(name) + "/" + std::to_string(tasks)).c_str(),
          [&shared, tasks, run](benchmark::State& state) { run(state, shared.Get(tasks)); })
          ->Unit(benchmark::kMillisecond);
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
