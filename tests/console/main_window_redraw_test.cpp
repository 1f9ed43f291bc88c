#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "console/main_window.h"
#include "console/queue_views.h"
#include "console/store_table_model.h"
#include "console/task_tree.h"
#include "core/server.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"
#include "tests/console/main_window_fixture.h"

namespace k5 {
namespace {

// What the model told its views, by kind.
struct ModelSignals {
  explicit ModelSignals(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [this](const QModelIndex& from, const QModelIndex& to) {
                       for (int row = from.row(); row <= to.row(); ++row)
                         changedRows.push_back(row);
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [this](const QModelIndex&, int first, int last) {
                       for (int row = first; row <= last; ++row) insertedRows.push_back(row);
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                     [this](const QModelIndex&, int first, int last) {
                       for (int row = first; row <= last; ++row) removedRows.push_back(row);
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [this] { ++resets; });
  }
  void Clear() { *this = ModelSignals(); }

  std::vector<int> changedRows;
  std::vector<int> insertedRows;
  std::vector<int> removedRows;
  int resets = 0;

 private:
  ModelSignals() = default;
};

// The main window over a queue of many tasks: what the operator's commands and an import
// change is redrawn, and nothing else.
class MainWindowRedrawTest : public test::MainWindowFixture {};

TEST_F(MainWindowRedrawTest, CommandsAndAnImportRedrawOnlyTheirRows) {
  LoadForm();
  constexpr int32_t kTasks = 300;
  for (int32_t number = 1; number <= kTasks; ++number) {
    AddTask(number, "Task " + PadNumber(number, 4), number % 3 == 0 ? "Complete" : "Waiting");
  }
  QueueViews& views = form->views();
  const int treeNodes = views.tree().topLevelItem(0)->childCount();
  ModelSignals signals(views.taskModel());
  const std::string task = TaskKey(151, "Task 0151");
  const int row = views.taskModel().RowOf(task);
  views.ClickTaskRow(row + 1);
  // A shown cell of another task, set by hand: a redraw that looked at every row would put
  // it right again.
  const std::string other = TaskKey(7, "Task 0007");
  server->lists().taskList().SetField(other, field::kStatus, "left alone");

  struct Command {
    const char* name;
    std::function<void()> run;
    std::string status;
  };
  const std::vector<Command> commands = {
      {"hold", [&] { form->mnuControlsHold_Click(); }, "Waiting - Hold"},
      {"resume", [&] { form->mnuControlsReady_Click(); }, "Waiting"},
      // What the properties window does with a new queue priority.
      {"priority edit",
       [&] {
         server->lists().WIN(kTaskStore, task, field::kQueuePriority, "000500");
         form->RefreshMainView();
       },
       "Waiting"},
      {"cancel",
       [&] {
         test::BoxAnswerer answerer({QMessageBox::Yes});
         form->mnuControlsCancel_Click();
       },
       "Complete - Cancelled"},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    signals.Clear();
    command.run();
    EXPECT_EQ(Status(task), command.status);
    EXPECT_EQ(signals.changedRows, std::vector<int>{row});
    EXPECT_TRUE(signals.insertedRows.empty());
    EXPECT_TRUE(signals.removedRows.empty());
    EXPECT_EQ(signals.resets, 0);
  }

  // An import adds its rows and has the tree loaded: one row enters at the end, at the
  // window's pace and with its cells shown.
  signals.Clear();
  AddTask(kTasks + 1, "Imported", "Waiting");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !signals.insertedRows.empty(); }));
  EXPECT_EQ(signals.insertedRows, std::vector<int>{kTasks});
  EXPECT_TRUE(signals.changedRows.empty());
  const int statusColumn = server->lists().taskList().ColumnPosition(field::kStatus) - 1;
  EXPECT_EQ(views.taskModel().index(kTasks, statusColumn).data().toString(), "Waiting");
  EXPECT_TRUE(signals.removedRows.empty());
  EXPECT_EQ(signals.resets, 0);
  EXPECT_EQ(views.tree().topLevelItem(0)->childCount(), treeNodes);
  EXPECT_EQ(server->lists().GFL(kTaskList, other, field::kStatus), "left alone");

  // In a filtered view a cancel takes the one row out.
  views.ShowView("Waiting");
  const std::string waiting = TaskKey(152, "Task 0152");
  const int waitingRow = views.taskModel().RowOf(waiting);
  views.ClickTaskRow(waitingRow + 1);
  signals.Clear();
  {
    test::BoxAnswerer answerer({QMessageBox::Yes});
    form->mnuControlsCancel_Click();
  }
  EXPECT_EQ(signals.removedRows, std::vector<int>{waitingRow});
  EXPECT_TRUE(signals.insertedRows.empty());
  EXPECT_EQ(signals.resets, 0);
  EXPECT_EQ(LogText(), "");
}

}  // namespace
}  // namespace k5
