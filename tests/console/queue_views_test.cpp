/*
 * Drives QueueViews, which shows a queue as a node tree, a task list and a step list, and checks
 * what ends up on screen. A test writes rows to the task and step stores, asks for a redraw
 * through LoadTree, ShowView or RefreshMainView, and reads the outcome from the list stores or
 * from the Qt models over them. Store positions count from 1 while Qt rows and columns count from
 * 0, hence the subtractions of one. The main fixture builds the column sets before a test loads
 * rows and counts callbacks in two counters. The closing random test compares the redraws with a
 * plain recomputation from all rows.
 */
#include "console/queue_views.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTreeWidgetItem>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/store_table_model.h"
#include "console/task_tree.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

using Fields = test::QueueFixture::Fields;
using Keys = std::vector<std::string>;

// Every field a task row needs to show without a format error.
Fields TaskFields(std::string status, std::string domain = "d1", std::string user = "u1") {
  // The ID is the same for all tasks made here, whatever number the row key starts with, so a test
  // that sorts by ID has to write its own values first.
  return {{field::kID, "000001"},
          {field::kStatus, std::move(status)},
          {field::kClass, "A"},
          {field::kUserName, std::move(user)},
          {field::kDomain, std::move(domain)},
          {field::kServer, "host"},
          {field::kQueuePriority, "000100"},
          {field::kCPU, "22"},
          {field::kSchTime, "2024-01-02 03:04:05"},
          {field::kAllR, "0001"},
          {field::kCurRepeat, "0"},
          {field::kSubTime, "2024-01-01 10:00:00"},
          {field::kCurStep, "0000"},
          {field::kAllSteps, "0001"},
          {field::kJobRC, "00"},
          {field::kMaxRC, "08"},
          {field::kMaxRunTime, "0"},
          {field::kPeakMem, "000000000"},
          {field::kIO, "00000000000000"},
          {field::kTCPU, "0:00:00:00:000"},
          {field::kUnits, "000000000"}};
}

// The parent field is what ties a step to its task; ShowsTheStepsOfTheSelectedTask finds the
// expected steps through it.
Fields StepFields(std::string_view taskKey) {
  return {{field::kStepStatus, "Pending"}, {field::kExecute, "Always"},
          {field::kStepRC, "00"},          {field::kSPeakMem, "000000000"},
          {field::kSIO, "00000000000000"}, {field::kSTCPU, "0:00:00:00:000"},
          {field::kSUnits, "000000000"},   {field::kMinRC, "00"},
          {field::kMaxRC, "08"},           {field::kParent, std::string(taskKey)}};
}

// Reads the keys by position, so the result also records the order of the rows. Positions run from
// 1 up to and including RowCount.
Keys RowKeys(const Store& list) {
  Keys keys;
  for (int position = 1; position <= list.RowCount(); ++position) {
    keys.push_back(list.RowAt(position).Key());
  }
  return keys;
}

// The model counts its columns from 0, unlike the positions of a Store.
std::vector<std::string> Captions(const StoreTableModel& model) {
  std::vector<std::string> captions;
  for (int column = 0; column < model.columnCount(); ++column) {
    captions.push_back(
        model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  }
  return captions;
}

// Takes a 0-based row and column. A cell without display text comes back as an empty string, which
// a test relies on after the lists are emptied.
std::string Shown(const StoreTableModel& model, int row, int column) {
  return model.data(model.index(row, column), Qt::DisplayRole).toString().toStdString();
}

// Counts entries by their heading text, so an entry that spans several lines still counts once.
int CountEntries(const std::string& log) {
  int count = 0;
  for (size_t at = log.find("LOG ENTRY"); at != std::string::npos;
       at = log.find("LOG ENTRY", at + 1)) {
    ++count;
  }
  return count;
}

// The base of the view tests: a queue fixture with a QueueViews over its stores, and counters for
// the two callbacks.
class QueueViewsTest : public test::QueueFixture {
 protected:
  QueueViewsTest() {
    // The columns go in before rows are loaded, because the tests look up list columns by field
    // name. The callbacks are set afterwards, so nothing the two builds do is counted.
    views.BuildVisibleTaskColumns();
    views.BuildVisibleStepColumns();
    views.onRefreshed = [this] { ++refreshes; };
    views.onTaskClicked = [this] { ++taskClicks; };
  }

  void AddTask(std::string_view key, std::string_view name, Fields fields) {
    QueueFixture::AddTask(key, name, fields);
  }
  // This declaration hides the three-argument AddStep of the base class, so the call has to name
  // QueueFixture. Without the qualifier it would not compile.
  void AddStep(std::string_view taskKey, int32_t step) {
    QueueFixture::AddStep(taskKey, step, StepFields(taskKey));
  }

  // The queue of the view tests. Store order is by name: Alpha, Beta, Delta, Epsilon, Gamma,
  // Zeta.
  void AddQueue() {
    // Zeta goes in first and step 2 of Alpha before step 1, so the orders the tests expect come
    // from sorting and not from insertion. Only Alpha and Zeta get steps; a view that starts with
    // another task has an empty step list.
    AddTask("000006-Zeta", "Zeta", TaskFields("Running", "a0", "u1"));
    AddTask("000001-Alpha", "Alpha", TaskFields("Running", "d1", "u1"));
    AddTask("000002-Beta", "Beta", TaskFields("Complete - Cancelled", "d1", "u1"));
    AddTask("000003-Delta", "Delta", TaskFields("Waiting", "d2", ""));
    AddTask("000004-Epsilon", "Epsilon", TaskFields("Running - Hold", "d1", "u2"));
    AddTask("000005-Gamma", "Gamma", TaskFields("Removed", "d1", "u1"));
    AddStep("000001-Alpha", 2);
    AddStep("000006-Zeta", 1);
    AddStep("000001-Alpha", 1);
  }

  // As the start-up does it, but with the root selected before the first refresh.
  void Start() {
    // The nodes are added before one is selected and the views are loaded from it. Afterwards the
    // list holds the whole queue in store order with its first row selected, which the tests take
    // as their starting point.
    views.tree().AddMissingNodes(lists);
    views.tree().SelectNode("Jobs");
    views.LoadTree();
    views.LoadListFromTree("Jobs", true);
  }

  Keys TaskRows() { return RowKeys(lists.taskList()); }
  Keys StepRows() { return RowKeys(lists.stepList()); }

  // Declared ahead of the views, which receive its address: members are built in order and
  // destroyed in reverse, so the window exists for as long as the views do.
  QWidget window;
  // The comma and the German locale can be told apart in the results: numbers are expected as
  // "12,345 KB", where German grouping would use a dot, and dates as "06.05.2024 07:08:00".
  QueueViews views{lists, settings, log, &window, ",", QLocale(QLocale::German, QLocale::Germany)};
  int refreshes = 0;
  // Goes up by one for a ClickTaskRow and for a key that moves the selected row, but not for the
  // selection that Start makes.
  int taskClicks = 0;
};

// A node to show, the task keys expected in list order, and the step keys expected for the first
// of those tasks.
struct ViewCase {
  std::string node;
  Keys rows;
  Keys steps;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ViewCase& c, std::ostream* out) { *out << "view \"" << c.node << "\""; }

class QueueViewsFilterTest : public QueueViewsTest,
                             public ::testing::WithParamInterface<ViewCase> {};

// The list is empty before ShowView, so all matching rows enter it new and the order is that of a
// fresh load. In later tests rows that are already shown keep their places, and the same node can
// give another order.
TEST_P(QueueViewsFilterTest, ShowsTheNodesTasksAndTheFirstTasksSteps) {
  AddQueue();
  views.tree().AddMissingNodes(lists);
  views.ShowView(GetParam().node);
  EXPECT_EQ(views.tree().SelectedKey(), GetParam().node);
  EXPECT_EQ(TaskRows(), GetParam().rows);
  EXPECT_EQ(views.taskModel().rowCount(), static_cast<int>(GetParam().rows.size()));
  EXPECT_EQ(StepRows(), GetParam().steps);
  // Positions start at 1, so 0 stands for no selected row. The Ready case takes this branch.
  if (GetParam().rows.empty()) {
    EXPECT_EQ(views.SelectedTaskPosition(), 0);
  } else {
    EXPECT_EQ(views.SelectedTaskKey(), GetParam().rows.front());
  }
  EXPECT_EQ(views.stepModel().rowCount(), static_cast<int>(GetParam().steps.size()));
  // A lower bound, because showing a view may refresh the lists more than once.
  EXPECT_GE(refreshes, 1);
  EXPECT_EQ(LogText(), "");
}

// A node key is a leading part of base status, domain and user. "Running - Hold" has the base
// status Running, so Epsilon appears under Running and Running\d1, while Zeta with domain a0 drops
// out of the latter. Delta has no user, which makes its node key end in a backslash: Waiting\d2\.
INSTANTIATE_TEST_SUITE_P(
    Views, QueueViewsFilterTest,
    ::testing::Values(
        // All tasks in store order, the removed one too; the filtered views in reverse.
        ViewCase{"Jobs",
                 {"000001-Alpha", "000002-Beta", "000003-Delta", "000004-Epsilon", "000005-Gamma",
                  "000006-Zeta"},
                 {"000001-Alpha-Step1", "000001-Alpha-Step2"}},
        ViewCase{
            "Running", {"000006-Zeta", "000004-Epsilon", "000001-Alpha"}, {"000006-Zeta-Step1"}},
        ViewCase{"Complete", {"000002-Beta"}, {}}, ViewCase{"Waiting", {"000003-Delta"}, {}},
        ViewCase{"Ready", {}, {}}, ViewCase{"Running\\d1", {"000004-Epsilon", "000001-Alpha"}, {}},
        ViewCase{"Running\\d1\\u1", {"000001-Alpha"}, {"000001-Alpha-Step1", "000001-Alpha-Step2"}},
        ViewCase{"Running\\d1\\u2", {"000004-Epsilon"}, {}},
        ViewCase{"Waiting\\d2\\", {"000003-Delta"}, {}}));

TEST_F(QueueViewsTest, ASwitchOfViewKeepsTheRowsThatStillMatchInPlace) {
  AddQueue();
  Start();
  // Start has filled the list in store order. Alpha stops matching and drops out, and the other
  // two Running rows stay as Epsilon, Zeta. A fresh load of the same node would give Zeta,
  // Epsilon.
  lists.WIN(kTaskStore, "000001-Alpha", field::kStatus, "Complete");
  views.ShowView("Running");
  EXPECT_EQ(TaskRows(), (Keys{"000004-Epsilon", "000006-Zeta"}));
  // A status change leaves the old nodes, whose views are then empty.
  views.LoadTree();
  views.ShowView("Running\\d1\\u1");
  EXPECT_EQ(TaskRows(), Keys{});
  EXPECT_EQ(StepRows(), Keys{});
  EXPECT_EQ(views.stepModel().rowCount(), 0);
}

TEST_F(QueueViewsTest, ATaskThatEntersLaterIsAppendedAndATaskThatLeftIsDropped) {
  AddQueue();
  Start();
  // By name Aaron sorts to the top of the store, yet the refresh puts it last, after the five rows
  // that stayed. Rows already on screen therefore do not jump when a task arrives.
  AddTask("000007-Aaron", "Aaron", TaskFields("Ready"));
  lists.taskStore().RemoveRow("000003-Delta");
  views.RefreshMainView();
  EXPECT_EQ(TaskRows(), (Keys{"000001-Alpha", "000002-Beta", "000004-Epsilon", "000005-Gamma",
                              "000006-Zeta", "000007-Aaron"}));
}

TEST_F(QueueViewsTest, ARowClickShowsItsStepsInStepOrderAndAStepThatLeftEmptiesTheList) {
  AddQueue();
  Start();
  // ClickTaskRow takes a 1-based position, so 6 is Zeta, the last of the six rows.
  views.ClickTaskRow(6);
  EXPECT_EQ(views.SelectedTaskKey(), "000006-Zeta");
  EXPECT_EQ(StepRows(), Keys{"000006-Zeta-Step1"});
  views.ClickTaskRow(1);
  EXPECT_EQ(StepRows(), (Keys{"000001-Alpha-Step1", "000001-Alpha-Step2"}));
  // Loading the steps also selects the first of them, here as Qt row 0.
  EXPECT_EQ(views.stepListView().selectionModel()->selectedRows().front().row(), 0);
  // Two clicks, two calls: the row that Start selected did not run the callback.
  EXPECT_EQ(taskClicks, 2);
  // A selected row with its steps shown is not reloaded by a refresh.
  views.RefreshMainView();
  EXPECT_EQ(views.SelectedTaskKey(), "000001-Alpha");
  // Step 1 is still in the store, but the loss of one shown step clears the whole step list
  // instead of leaving a partial one.
  lists.stepStore().RemoveRow("000001-Alpha-Step2");
  views.RefreshVisibleLists(true);
  EXPECT_EQ(StepRows(), Keys{});
  EXPECT_EQ(views.stepModel().rowCount(), 0);
}

// Every task of the queue with a step of its own, so that another task's steps show up.
class SelectedStepsTest : public QueueViewsTest {
 protected:
  // Alpha and Zeta have their steps from AddQueue; the other four tasks get one here, so no task
  // is left for which an empty step list would be right.
  SelectedStepsTest() {
    AddQueue();
    for (const char* key : {"000002-Beta", "000003-Delta", "000004-Epsilon", "000005-Gamma"}) {
      AddStep(key, 1);
    }
    // The widgets get a size and are shown before the load because Page Up and Page Down move by
    // the height of the viewport. The list is tall enough that one page covers the six rows.
    window.resize(800, 600);
    views.taskListView().setGeometry(0, 0, 600, 300);
    views.tree().setGeometry(600, 0, 200, 300);
    window.show();
    Start();
  }

  // The step list shows the selected task's steps and none of another's.
  ::testing::AssertionResult ShowsTheStepsOfTheSelectedTask() {
    // Works out the expected steps from the step store by their parent field and compares them
    // with the step list, order included. Call it with a selected task that has steps; without
    // either it reports failure.
    const std::optional<std::string> selected = views.SelectedTaskKey();
    if (!selected) return ::testing::AssertionFailure() << "no task row is selected";
    Keys expected;
    for (const std::string& step : RowKeys(lists.stepStore())) {
      if (lists.GFL(kStepStore, step, field::kParent) == *selected) expected.push_back(step);
    }
    // Two empty lists would compare equal, so the emptiness check keeps a step list that was not
    // loaded from passing.
    if (StepRows() == expected && !expected.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << *selected << " is selected, the steps shown are";
    for (const std::string& step : StepRows()) failure << " " << step;
    return failure;
  }

  // sendEvent delivers the key straight to the widget before it returns, so no focus or event loop
  // is needed. It does not take ownership of the event, which can therefore live on the stack.
  void Press(QWidget& view, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
  }
};

// Three ways for the selected row to vanish: a sort, a switch of view and a refresh. In all three
// the first row takes over, and its steps must replace those of the old row.
TEST_F(SelectedStepsTest, ASelectedRowThatLeavesTheListGivesWayToTheFirstRowAndItsSteps) {
  views.ClickTaskRow(2);
  ASSERT_TRUE(ShowsTheStepsOfTheSelectedTask());
  // The sort empties the list and fills it again, Zeta first.
  views.SortByColumn(0);
  // Beta is still in the list after the sort, but the selection does not follow it.
  EXPECT_EQ(views.SelectedTaskKey(), "000006-Zeta");
  EXPECT_TRUE(ShowsTheStepsOfTheSelectedTask()) << "after a sort";

  // The sorted list runs Zeta, Gamma, Epsilon, so position 3 is Epsilon, a task of user u2 that
  // the next view leaves out.
  views.ClickTaskRow(3);
  ASSERT_EQ(views.SelectedTaskKey(), "000004-Epsilon");
  views.ShowView("Running\\d1\\u1");
  EXPECT_EQ(views.SelectedTaskKey(), "000001-Alpha");
  EXPECT_TRUE(ShowsTheStepsOfTheSelectedTask()) << "after a switch of view";

  // A filtered view refreshed after the selected task left it; the store is sorted by
  // descending name now, the view shows it the other way round.
  views.ShowView("Running");
  // Alpha was on show and stays first. Epsilon and Zeta enter in the reverse of the descending
  // store, which gives Alpha, Epsilon, Zeta and puts Epsilon at position 2.
  views.ClickTaskRow(2);
  ASSERT_EQ(views.SelectedTaskKey(), "000004-Epsilon");
  lists.WIN(kTaskStore, "000004-Epsilon", field::kStatus, "Complete");
  views.RefreshMainView();
  EXPECT_EQ(TaskRows(), (Keys{"000001-Alpha", "000006-Zeta"}));
  EXPECT_EQ(views.SelectedTaskKey(), "000001-Alpha");
  EXPECT_TRUE(ShowsTheStepsOfTheSelectedTask()) << "after a refresh";
  EXPECT_EQ(LogText(), "");
}

TEST_F(SelectedStepsTest, KeysThatMoveTheSelectedRowLoadItsStepsAndRunTheCommandRule) {
  // A key and the task it should land on. The moves form a chain in which each starts from the row
  // the one before reached, so their order matters: Down goes from Alpha to Beta, End on to Zeta,
  // Up back to Gamma.
  struct Move {
    Qt::Key key;
    const char* selected;
  };
  // Store order: Alpha, Beta, Delta, Epsilon, Gamma, Zeta; the first row is selected.
  const std::vector<Move> moves = {
      {Qt::Key_Down, "000002-Beta"},     {Qt::Key_End, "000006-Zeta"},
      {Qt::Key_Up, "000005-Gamma"},      {Qt::Key_Home, "000001-Alpha"},
      {Qt::Key_PageDown, "000006-Zeta"}, {Qt::Key_PageUp, "000001-Alpha"}};
  for (const Move& move : moves) {
    const int clicks = taskClicks;
    Press(views.taskListView(), move.key);
    EXPECT_EQ(views.SelectedTaskKey(), move.selected) << move.key;
    EXPECT_TRUE(ShowsTheStepsOfTheSelectedTask()) << move.key;
    // Exactly one callback per key: a move that loaded the steps twice would fail here as well.
    EXPECT_EQ(taskClicks, clicks + 1) << move.key;
  }
  // A key that moves nothing loads nothing.
  const int clicks = taskClicks;
  Press(views.taskListView(), Qt::Key_Up);
  EXPECT_EQ(taskClicks, clicks);
}

TEST_F(SelectedStepsTest, KeysThatMoveToAnotherNodeLoadItsView) {
  ASSERT_EQ(views.tree().SelectedKey(), "Jobs");
  // Arrow keys in a Qt view start from the current item, so it is set to Jobs here for Down to
  // reach the node after it.
  views.tree().setCurrentItem(&views.tree().Node("Jobs"));
  Press(views.tree(), Qt::Key_Down);
  EXPECT_EQ(views.tree().SelectedKey(), "Running");
  // The rows that still match stay where they were.
  EXPECT_EQ(TaskRows(), (Keys{"000001-Alpha", "000004-Epsilon", "000006-Zeta"}));
  EXPECT_TRUE(ShowsTheStepsOfTheSelectedTask());
}

TEST_F(QueueViewsTest, ShowsCellsInTheirDisplayFormats) {
  Fields fields = TaskFields("Waiting");
  // These entries repeat fields that TaskFields has already filled. The values expected below are
  // the later ones, so the order of the list counts.
  fields.insert(fields.end(), {{field::kCPU, "41"},
                               {field::kQueuePriority, "000042"},
                               {field::kPeakMem, "000012345"},
                               {field::kIO, "00000001234567"},
                               {field::kUnits, "000001500"},
                               {field::kMaxRunTime, "90061"},
                               {field::kSchTime, "2024-05-06 7:08"}});
  AddTask("000001-Alpha", "Alpha", fields);
  AddStep("000001-Alpha", 1);
  lists.WIN(kStepStore, "000001-Alpha-Step1", field::kSPeakMem, "000002048");
  Start();
  const StoreTableModel& tasks = views.taskModel();
  // Turns a field name into a model column; ColumnPosition starts at 1 and the model at 0.
  const auto column = [&](std::string_view key) {
    return lists.taskList().ColumnPosition(key) - 1;
  };
  EXPECT_EQ(Shown(tasks, 0, 0), "Alpha");
  EXPECT_EQ(Shown(tasks, 0, column(field::kCPU)), "High 1");
  EXPECT_EQ(Shown(tasks, 0, column(field::kQueuePriority)), "42");
  EXPECT_EQ(Shown(tasks, 0, column(field::kPeakMem)), "12,345 KB");
  EXPECT_EQ(Shown(tasks, 0, column(field::kIO)), "1,234,567");
  EXPECT_EQ(Shown(tasks, 0, column(field::kUnits)), "1,500");
  // 90061 seconds are 86400 for the day plus 3661, that is one hour, one minute and one second.
  EXPECT_EQ(Shown(tasks, 0, column(field::kMaxRunTime)), "1 Day 01:01:01");
  // The stored time has a one-digit hour and no seconds; the display pads the one and adds the
  // other.
  EXPECT_EQ(Shown(tasks, 0, column(field::kSchTime)), "06.05.2024 07:08:00");
  // The stored value of this field is "0". What the cell shows is the scheduled time, and with the
  // year first rather than in the German order of the cell before.
  EXPECT_EQ(Shown(tasks, 0, column(field::kCurRepeat)), "2024-05-06 07:08:00");
  EXPECT_EQ(Shown(tasks, 0, column(field::kStatus)), "Waiting");
  // The alignment role can carry vertical flags too, so the mask keeps the horizontal part for the
  // comparison.
  EXPECT_EQ(tasks.data(tasks.index(0, column(field::kIO)), Qt::TextAlignmentRole).toInt() &
                Qt::AlignHorizontal_Mask,
            static_cast<int>(Qt::AlignRight));
  // The first column carries the row's icon next to the name.
  EXPECT_FALSE(tasks.data(tasks.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
  const StoreTableModel& steps = views.stepModel();
  EXPECT_EQ(Shown(steps, 0, 0), "Step 0001");
  EXPECT_EQ(Shown(steps, 0, lists.stepList().ColumnPosition(field::kSPeakMem) - 1), "2,048 KB");
}

TEST_F(QueueViewsTest, ACellThatDoesNotFormatShowsItsStoredTextAndIsLoggedOncePerField) {
  AddQueue();
  // Two fields of Beta and one of Alpha cannot be formatted, which makes three log entries. The
  // units of Beta are valid and must still come out as "1,234", so one bad cell does not stop the
  // rest of its row.
  lists.WIN(kTaskStore, "000002-Beta", field::kPeakMem, "");
  lists.WIN(kTaskStore, "000002-Beta", field::kCPU, "300");
  lists.WIN(kTaskStore, "000002-Beta", field::kUnits, "000001234");
  lists.WIN(kTaskStore, "000001-Alpha", field::kCPU, "300");
  Start();
  // Reads the task list, which holds the display text, whereas the values written above went to
  // the task store.
  const auto cell = [&](std::string_view key, std::string_view field) {
    return lists.GFL(kTaskList, key, field);
  };
  EXPECT_EQ(cell("000002-Beta", field::kPeakMem), "");
  EXPECT_EQ(cell("000002-Beta", field::kCPU), "300");
  EXPECT_EQ(cell("000002-Beta", field::kUnits), "1,234");
  EXPECT_EQ(cell("000001-Alpha", field::kCPU), "300");
  EXPECT_EQ(cell("000001-Alpha", field::kQueuePriority), "100");
  EXPECT_GE(refreshes, 1);
  const std::string logged = LogText();
  // The two CPU failures count separately because they belong to different tasks. Start redraws
  // more than once, and the repeats add nothing.
  EXPECT_EQ(CountEntries(logged), 3);
  EXPECT_NE(logged.find(LogEntry(
                "Error occurred while refreshing the screen data! (PeakMem from 000002-Beta)\n"
                "Type mismatch")),
            std::string::npos);
  EXPECT_NE(logged.find(LogEntry(
                "Error occurred while refreshing the screen data! (CPU from 000001-Alpha)\n"
                "Overflow")),
            std::string::npos);

  views.RefreshMainView();
  views.RefreshMainView();
  EXPECT_EQ(CountEntries(LogText()), 3);
  // Once the value formats again, a later failure is news again.
  lists.WIN(kTaskStore, "000001-Alpha", field::kCPU, "22");
  views.RefreshMainView();
  EXPECT_EQ(cell("000001-Alpha", field::kCPU), "Normal 2");
  lists.WIN(kTaskStore, "000001-Alpha", field::kCPU, "301");
  views.RefreshMainView();
  // Only the CPU of Alpha is reported again. The two bad fields of Beta have failed all along and
  // stay silent, so the count goes from 3 to 4.
  EXPECT_EQ(CountEntries(LogText()), 4);
}

TEST_F(QueueViewsTest, ACellWriteUpdatesThatCellInPlaceKeepingSelectionAndScroll) {
  for (int i = 1; i <= 60; ++i) {
    // Names run from Task101 to Task160. With three digits throughout, text order equals number
    // order, and the task numbered 40 stands at position 40.
    const std::string name = "Task" + std::to_string(100 + i);
    AddTask(TaskKey(i, name), name, TaskFields("Waiting"));
  }
  QTreeView& view = views.taskListView();
  // A height of 200 pixels is too little for 60 rows, so there is something to scroll.
  view.setGeometry(0, 0, 400, 200);
  window.resize(500, 300);
  window.show();
  Start();
  // Lets Qt lay out the rows first; until then the scroll bar has no range and would clamp the
  // value set below.
  QApplication::processEvents();
  views.ClickTaskRow(40);
  // Set after the click, since selecting a row may scroll the view by itself.
  view.verticalScrollBar()->setValue(20);
  QApplication::processEvents();
  ASSERT_EQ(view.verticalScrollBar()->value(), 20);

  int resets = 0;
  std::vector<QModelIndex> changed;
  // Both signals are watched because a reset would also show the right text, but at the price of
  // the selection and the scroll position.
  QObject::connect(&views.taskModel(), &QAbstractItemModel::modelReset, &window, [&] { ++resets; });
  QObject::connect(&views.taskModel(), &QAbstractItemModel::dataChanged, &window,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     // Equal corners mean that the signal covers a single cell.
                     EXPECT_EQ(from, to);
                     changed.push_back(from);
                   });
  // Nothing was written since the last redraw, so nothing may be announced.
  views.RefreshMainView();
  EXPECT_TRUE(changed.empty());

  const std::string key = TaskKey(40, "Task140");
  lists.WIN(kTaskStore, key, field::kStatus, "Waiting - Hold");
  views.RefreshMainView();
  QApplication::processEvents();
  const int statusColumn = lists.taskList().ColumnPosition(field::kStatus) - 1;
  ASSERT_EQ(changed.size(), 1u);
  // Position 40 in the store is row 39 in the model.
  EXPECT_EQ(changed.front().row(), 39);
  EXPECT_EQ(changed.front().column(), statusColumn);
  EXPECT_EQ(Shown(views.taskModel(), 39, statusColumn), "Waiting - Hold");
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(views.SelectedTaskKey(), key);
  EXPECT_EQ(view.verticalScrollBar()->value(), 20);
}

TEST_F(QueueViewsTest, AnnouncedWritesAndListsEmptiedBehindTheModelReachTheView) {
  AddQueue();
  Start();
  std::vector<QModelIndex> changed;
  QObject::connect(&views.taskModel(), &QAbstractItemModel::dataChanged, &window,
                   [&](const QModelIndex& from, const QModelIndex&) { changed.push_back(from); });
  // This write goes to the shown list itself, not to the task store. The model learns of it
  // through CellChanged; the two calls that name an unknown row and an unknown field are ignored,
  // which leaves one signal.
  lists.WIN(kTaskList, "000003-Delta", field::kClass, "B");
  views.taskModel().CellChanged("000003-Delta", field::kClass);
  views.taskModel().CellChanged("000099-Nobody", field::kClass);
  views.taskModel().CellChanged("000003-Delta", "NoSuchField");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed.front().row(), 2);
  EXPECT_EQ(Shown(views.taskModel(), 2, changed.front().column()), "B");

  // The database load empties the lists straight through the stores.
  lists.taskList().Clear();
  lists.stepList().Clear();
  // The model has not been told that the list is empty, and Qt may still ask for the old rows. It
  // has to answer with empty text instead of looking up a row that is gone.
  EXPECT_EQ(Shown(views.taskModel(), 0, 0), "");
  lists.taskStore().RemoveRow("000001-Alpha");
  views.RefreshMainView();
  // Six tasks less Alpha. The refresh has to bring the row count back in line with the list even
  // though the rows went without a signal.
  EXPECT_EQ(views.taskModel().rowCount(), 5);
  EXPECT_EQ(Shown(views.taskModel(), 0, 0), "Beta");
  EXPECT_EQ(views.SelectedTaskKey(), "000002-Beta");
}

TEST_F(QueueViewsTest, AColumnClickReSortsTheTaskStoreForGood) {
  AddTask("000009-Alpha", "Alpha", TaskFields("Running"));
  AddTask("000010-Beta", "Beta", TaskFields("Running"));
  AddTask("000008-Gamma", "Gamma", TaskFields("Complete"));
  // The IDs are written without leading zeros to show that the sort compares text: ascending gives
  // 10, 8, 9.
  lists.WIN(kTaskStore, "000009-Alpha", field::kID, "9");
  lists.WIN(kTaskStore, "000010-Beta", field::kID, "10");
  lists.WIN(kTaskStore, "000008-Gamma", field::kID, "8");
  Start();
  const int nameColumn = 0;
  const int idColumn = lists.taskList().ColumnPosition(field::kID) - 1;
  const Store& store = lists.taskStore();

  // The store is already sorted on the task name, so the first click flips it.
  views.SortByColumn(nameColumn);
  // Names in descending order: Gamma, Beta, Alpha. The task list follows the store because the
  // Jobs view is selected.
  EXPECT_EQ(RowKeys(store), (Keys{"000008-Gamma", "000010-Beta", "000009-Alpha"}));
  EXPECT_EQ(TaskRows(), RowKeys(store));
  views.SortByColumn(idColumn);
  // The sort key counts columns from 0 while ColumnPosition counts from 1. A column other than the
  // last one sorted starts in ascending order.
  EXPECT_EQ(store.SortKey(), store.ColumnPosition(field::kID) - 1);
  EXPECT_EQ(store.GetSortOrder(), SortOrder::kAscending);
  EXPECT_EQ(RowKeys(store), (Keys{"000010-Beta", "000008-Gamma", "000009-Alpha"}));
  EXPECT_EQ(TaskRows(), RowKeys(store));
  views.SortByColumn(idColumn);
  EXPECT_EQ(RowKeys(store), (Keys{"000009-Alpha", "000008-Gamma", "000010-Beta"}));
  // No row under the sorting key may be left in the task list once the sort is done.
  EXPECT_FALSE(lists.ListItemExists(kTaskList, QueueViews::kSortingKey));
  EXPECT_EQ(views.taskModel().rowCount(), 3);

  // A filtered view shows the reverse of the store's order.
  views.tree().SelectNode("Running");
  // A third click on the ID column turns the store back to ascending: Beta, Gamma, Alpha. Gamma is
  // Complete and drops out, and the reverse of the other two is Alpha, Beta.
  views.SortByColumn(idColumn);
  EXPECT_EQ(TaskRows(), (Keys{"000009-Alpha", "000010-Beta"}));
  EXPECT_TRUE(store.Sorted());
  EXPECT_EQ(LogText(), "");
}

TEST_F(QueueViewsTest, LoadTreeLogsAnUnreadableRowAndKeepsTheNodesSoFar) {
  // A store with just a name and a status column: a row can be read as far as its status, but the
  // domain and user that the deeper nodes need are not there.
  QueueLists bare;
  bare.taskStore().AddColumn({.key = "JobName", .caption = "Task Name", .mark = "1"});
  bare.taskStore().AddColumn({.key = "Status", .caption = "Task Status", .mark = "1"});
  bare.taskStore().AddRow("000001-Alpha", "Alpha");
  bare.WIN(kTaskStore, "000001-Alpha", field::kStatus, "Running");
  QueueViews other(bare, settings, log, &window, ",");
  int otherRefreshes = 0;
  other.onRefreshed = [&] { ++otherRefreshes; };
  other.LoadTree();
  // The status nodes are in place before the row fails and stay. The domain node of the row is not
  // made, and the refresh callback does not run.
  EXPECT_TRUE(other.HasTreeNode("Complete"));
  EXPECT_FALSE(other.HasTreeNode("Running\\"));
  EXPECT_EQ(otherRefreshes, 0);
  // Skips whatever comes before the first rule in the log, then compares the whole remainder, so a
  // second entry would fail the test.
  EXPECT_EQ(LogText().substr(LogText().find(kLogRule)),
            LogEntry("Error occurred while loading tree!\nElement not found"));
}

TEST_F(QueueViewsTest, AViewOfAnUnknownNodeIsLoggedAndChangesNothing) {
  AddQueue();
  Start();
  const Keys rows = TaskRows();
  const int before = refreshes;
  // Loads by name without selecting a node first, so the lookup of the unknown node fails inside
  // the load. The rows and the refresh count stay as they were.
  views.LoadListFromTree("Nowhere", false);
  EXPECT_EQ(TaskRows(), rows);
  EXPECT_EQ(refreshes, before);
  EXPECT_NE(LogText().find(LogEntry("Some Information From Tree Were Not Loaded!\n"
                                    "Element not found")),
            std::string::npos);
}

// The visible column sets, built from their own settings.
class ColumnSetTest : public ::testing::Test {
 protected:
  // Call this after the settings are written: the columns of the stores are created from them, and
  // the visible sets are then built from those columns.
  void Build() {
    CreateListColumns(lists, settings, console);
    views.BuildVisibleTaskColumns();
    views.BuildVisibleStepColumns();
  }
  std::vector<std::string> TaskCaptions() { return Captions(views.taskModel()); }

  test::MemorySettingsStore settings;
  test::FakeConsoleView console;
  QueueLists lists;
  test::FakeClock clock;
  ServerLogFile log{clock};
  QWidget window;
  // Comes last because it is given the lists, settings, log and window above, which have to be
  // built before it and outlive it.
  QueueViews views{lists, settings, log, &window, ",", QLocale(QLocale::German, QLocale::Germany)};
};

TEST_F(ColumnSetTest, ShowsTheMarkedColumnsButNeverThePassword) {
  settings.Set("Settings", "Show-Password", "1");
  // "yes" hides the column just as "0" does. A column without a setting is shown, which is why
  // most of those below need none.
  settings.Set("Settings", "Show-Class", "yes");
  settings.Set("Settings", "Show-Server", "0");
  Build();
  EXPECT_EQ(
      TaskCaptions(),
      (std::vector<std::string>{
          "Task Name",      "ID Number",        "Task Status",    "User Name",      "Domain",
          "Dependent Task", "Queue Priority",   "CPU Priority",   "Scheduled Time", "Repetition",
          "Next Run Time",  "Submit Time",      "Current Step",   "All Steps",      "Task RC",
          "Max RC",         "Max Running Time", "Peak Mem Usage", "I/O Count",      "CPU Time",
          "System Units"}));
  // Not even a mark set by hand shows it.
  lists.taskStore().SetColumnMark(field::kPassword, "1");
  // The columns are rebuilt from the marks, and the password is still left out, so the rule holds
  // in the build itself and does not depend on the setting.
  views.BuildVisibleTaskColumns();
  EXPECT_FALSE(lists.taskList().HasColumn(field::kPassword));
  EXPECT_EQ(
      Captions(views.stepModel()),
      (std::vector<std::string>{"Steps", "Step Status", "Execute", "Step RC", "Peak Mem Usage",
                                "I/O Count", "CPU Time", "System Units", "Min RC", "Max RC"}));
}

TEST_F(ColumnSetTest, WithEveryShowSettingOffOnlyTheFirstThreeColumnsStay) {
  // The settings of the first three columns are switched off as well; those columns ignore them.
  for (const ColumnDefinition& column : TaskStoreColumns()) {
    settings.Set("Settings", "Show-" + std::string(column.key), "0");
  }
  Build();
  EXPECT_EQ(TaskCaptions(), (std::vector<std::string>{"Task Name", "ID Number", "Task Status"}));
}

TEST_F(ColumnSetTest, TakesStoredWidthsOrTheCaptionsDefault) {
  settings.Set("Settings", "Dependency", "2000");
  settings.Set("Settings", "SubTime", "abc");     // no number: 1440, not 1700
  settings.Set("Settings", "AllSteps", "40000");  // beyond 16 bits
  settings.Set("Settings", "Class", "300");       // narrower than its caption, as stored
  Build();
  // A column with its expected width in twips, of which 1440 make an inch. The flag tells whether
  // the settings hold an entry for it; such a width must match exactly, while a default may be
  // wider.
  struct WidthCase {
    const Store* list;
    QTreeView* view;
    std::string_view key;
    int twips;
    bool stored;
  };
  const Store* tasks = &lists.taskList();
  const Store* steps = &lists.stepList();
  QTreeView* taskView = &views.taskListView();
  QTreeView* stepView = &views.stepListView();
  const std::vector<WidthCase> cases = {
      {tasks, taskView, field::kCurRepeat, 1700, false},
      {tasks, taskView, field::kJobRC, 850, false},
      {tasks, taskView, field::kUserName, 1440, false},
      {tasks, taskView, field::kClass, 300, true},
      {tasks, taskView, field::kDependency, 2000, true},
      {tasks, taskView, field::kSubTime, 1440, true},
      {tasks, taskView, field::kMaxRunTime, 1700, false},
      {tasks, taskView, field::kPeakMem, 1440, false},
      {steps, stepView, field::kSTCPU, 1440, false},
      {steps, stepView, field::kStepRC, 850, false},
      {steps, stepView, field::kMaxRC, 850, false},
  };
  for (const WidthCase& c : cases) {
    const int width = c.list->Column(c.key).width;
    if (c.stored) {
      // A stored width is not widened to fit its caption: Class stays at 300.
      EXPECT_EQ(width, c.twips) << c.key;
      continue;
    }
    // The caption's default, widened where the caption needs more in the program's font.
    const int caption = static_cast<int>(
        std::lround(c.view->header()->sectionSizeHint(c.list->ColumnPosition(c.key) - 1) * 1440.0 /
                    c.view->logicalDpiX()));
    EXPECT_EQ(width, std::max(c.twips, caption)) << c.key;
    EXPECT_EQ(c.view->header()->font().pointSize(), 8);
  }
  QTreeView& view = views.taskListView();
  const int column = lists.taskList().ColumnPosition(field::kDependency) - 1;
  // The same conversion the other way: 2000 twips at 96 dots per inch are 133 pixels after
  // rounding.
  EXPECT_EQ(view.header()->sectionSize(column), std::lround(2000.0 * view.logicalDpiX() / 1440));
  // 40000 does not fit a signed 16-bit number, so the stored value is dropped for the default.
  EXPECT_EQ(lists.taskList().Column(field::kAllSteps).width, 1440);
  // The date columns show a date and time of the locale whole.
  const int date = QFontMetrics(view.header()->font())
                       .horizontalAdvance(QString::fromUtf8("28.12.2000 23:58:58"));
  EXPECT_GT(view.header()->sectionSize(lists.taskList().ColumnPosition(field::kSchTime) - 1), date);
}

TEST_F(ColumnSetTest, BothListsShareTheMaxRcWidthAndTheStepListSavesLast) {
  Build();
  QTreeView& view = views.taskListView();
  const int column = lists.taskList().ColumnPosition(field::kMaxRC) - 1;
  // At 96 dots per inch this is 144 pixels, and 144 * 1440 / 96 gives the 2160 twips expected
  // below.
  const int pixels = 3 * view.logicalDpiX() / 2;  // an inch and a half
  view.header()->resizeSection(column, pixels);
  // Dragging a header section changes the width in the list at once, before anything is saved.
  EXPECT_EQ(lists.taskList().Column(field::kMaxRC).width, 2160);
  views.SaveColumnWidths();
  // Both lists save this column under one name. The task list writes 2160, then the step list
  // writes its own 850 over it, and the rebuild below reads 850 back into the task list.
  EXPECT_EQ(settings.GetRegSetting("Settings", "MaxRC", ""), "850");
  EXPECT_EQ(settings.GetRegSetting("Settings", "SchTime", ""),
            std::to_string(lists.taskList().Column(field::kSchTime).width));
  EXPECT_EQ(settings.GetRegSetting("Settings", "Steps", ""), "1440");
  views.BuildVisibleTaskColumns();
  EXPECT_EQ(lists.taskList().Column(field::kMaxRC).width, 850);
}

// Several of these share a base status, so a write can change the status text while the task stays
// under the same node, as from "Running" to "Running - Hold".
constexpr std::array<std::string_view, 9> kStatuses = {
    "Waiting",        "Ready",    "Running",
    "Running - Hold", "Complete", "Complete - Cancelled",
    "Waiting - Hold", "Removed",  "Running - Cancelling"};
// The empty domain gives node keys with nothing between two backslashes, such as Running\\ann.
constexpr std::array<std::string_view, 3> kDomains = {"d1", "d2", ""};
constexpr std::array<std::string_view, 3> kUsers = {"ann", "bob", "eve"};

// The views over a queue that random writes change, each redraw checked against what a walk
// over every row gives.
class QueueRedrawTest : public QueueViewsTest {
 protected:
  // Seven names for forty or more tasks make equal names common, so the sort has ties to deal
  // with. The number in the key keeps the rows apart, and a caller must not use one twice.
  void AddRandomTask(int32_t number) {
    const std::string name = "T" + std::to_string(Pick(7));
    const std::string key = TaskKey(number, name);
    AddTask(key, name,
            TaskFields(std::string(kStatuses[Pick(kStatuses.size())]),
                       std::string(kDomains[Pick(kDomains.size())]),
                       std::string(kUsers[Pick(kUsers.size())])));
    AddStep(key, 1);
  }

  // The node keys under each node, in the order the tree holds them.
  std::map<std::string, Keys> TreeChildren() {
    // Maps the key of a parent to the keys of its children, with the top-level nodes under the
    // empty key. The walk takes nodes from the end of a stack, but the children of one node are
    // added in index order, so their order is kept.
    std::map<std::string, Keys> children;
    std::vector<const QTreeWidgetItem*> open;
    for (int top = 0; top < views.tree().topLevelItemCount(); ++top) {
      open.push_back(views.tree().topLevelItem(top));
      children[""].push_back(TaskTree::KeyOf(*open.back()));
    }
    while (!open.empty()) {
      const QTreeWidgetItem* node = open.back();
      open.pop_back();
      for (int child = 0; child < node->childCount(); ++child) {
        children[TaskTree::KeyOf(*node)].push_back(TaskTree::KeyOf(*node->child(child)));
        open.push_back(node->child(child));
      }
    }
    return children;
  }

  // The nodes a walk over every row adds to those the tree had: each missing one under its
  // parent, in store order.
  std::map<std::string, Keys> TreeAfterAWalk(std::map<std::string, Keys> children) const {
    // Adds a key unless it is already somewhere in the tree. Searching under all parents works
    // because a node key holds its full path.
    const auto add = [&children](const std::string& parent, const std::string& key) {
      for (const auto& [under, keys] : children) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
      }
      children[parent].push_back(key);
    };
    for (const std::string& key : RowKeys(lists.taskStore())) {
      const std::string base(BaseStatus(lists.GFL(kTaskStore, key, field::kStatus)));
      // A removed task gets no nodes, although the Jobs view still lists it.
      if (base == status::kRemoved) continue;
      const std::string domain = base + "\\" + lists.GFL(kTaskStore, key, field::kDomain);
      // A "Running - Hold" task of ann in d1 adds Running\d1 under Running, then Running\d1\ann
      // under that. Nodes without tasks stay, because the walk starts from the old tree and takes
      // nothing away.
      add(base, domain);
      add(domain, domain + "\\" + lists.GFL(kTaskStore, key, field::kUserName));
    }
    return children;
  }

  bool Matches(const std::string& node, const std::string& key) const {
    if (node == "Jobs") return true;
    // The backslash in the prefix test makes whole parts match: Running\d1 covers Running\d1\ann
    // but would not cover a domain named d10.
    const std::string path = std::string(BaseStatus(lists.GFL(kTaskStore, key, field::kStatus))) +
                             "\\" + lists.GFL(kTaskStore, key, field::kDomain) + "\\" +
                             lists.GFL(kTaskStore, key, field::kUserName);
    // The node's key is a leading part of the task's status, domain and user path.
    return path == node || path.starts_with(node + "\\");
  }

  // The task list a walk over every row makes of the rows shown before: those that still
  // match stay in place, the missing ones follow in store order (in the reverse of it for a
  // filtered view).
  Keys ListAfterAWalk(const Keys& before, const std::string& node) const {
    Keys after;
    for (const std::string& key : before) {
      // HasRow is asked first because Matches reads the row's fields, and a key shown before may
      // have left the store since.
      if (lists.taskStore().HasRow(key) && Matches(node, key)) after.push_back(key);
    }
    Keys entering;
    for (const std::string& key : RowKeys(lists.taskStore())) {
      if (Matches(node, key) && std::find(before.begin(), before.end(), key) == before.end()) {
        entering.push_back(key);
      }
    }
    // Just the new rows are reversed; the ones kept from before stay ahead of them in their old
    // order.
    if (node != "Jobs") std::reverse(entering.begin(), entering.end());
    after.insert(after.end(), entering.begin(), entering.end());
    return after;
  }

  // One write of those the server makes: a task enters or leaves, or a field that the views
  // show or filter by changes.
  void RandomWrite(int32_t& next) {
    // The key is empty when the store has no rows left, and each case that touches a row tests for
    // that.
    const Keys tasks = RowKeys(lists.taskStore());
    const std::string key = tasks.empty() ? "" : tasks[Pick(tasks.size())];
    // Of eight equal draws one adds a task, one removes one, two change the status, one the domain
    // or user, one the memory figure, and two write nothing. Adding and removing are equally
    // likely, so the queue stays near its first size.
    switch (Pick(8)) {
      case 0:
        AddRandomTask(next++);
        break;
      case 1:
        if (!key.empty()) {
          // The step goes together with its task, so no step is left whose parent is gone.
          lists.stepStore().RemoveRow(StepKey(key, 1));
          lists.taskStore().RemoveRow(key);
        }
        break;
      case 2:
      case 3:
        if (!key.empty()) {
          lists.WIN(kTaskStore, key, field::kStatus, kStatuses[Pick(kStatuses.size())]);
        }
        break;
      case 4:
        if (!key.empty()) {
          // Field and value are drawn apart, so a user can also become "d2" or empty and a domain
          // can become "ann". That gives node paths AddRandomTask does not make.
          lists.WIN(kTaskStore, key, Pick(2) == 0 ? field::kDomain : field::kUserName,
                    Pick(2) == 0 ? std::string(kDomains[Pick(3)]) : std::string(kUsers[Pick(3)]));
        }
        break;
      case 5:
        // Nine digits with leading zeros is the form in which the value can be formatted; the test
        // ends by requiring an empty log.
        if (!key.empty()) lists.WIN(kTaskStore, key, field::kPeakMem, PadNumber(Pick(5000), 9));
        break;
      default:
        break;
    }
  }

  // Gives an index from 0 to count - 1. The count must not be 0, since the remainder would then be
  // undefined.
  size_t Pick(size_t count) { return static_cast<size_t>(random() % count); }

  // A fixed seed, so a failing change number can be reached again by running the test again.
  std::mt19937 random{11};
};

TEST_F(QueueRedrawTest, RandomChangesRedrawTheTreeAndListAsAWalkOfEveryRowWould) {
  int32_t next = 1;
  // Leaves next at 41, from where RandomWrite goes on numbering, so a key is not reused after its
  // task is removed.
  for (; next <= 40; ++next) AddRandomTask(next);
  views.tree().AddMissingNodes(lists);
  views.tree().SelectNode("Jobs");
  views.LoadTree();
  views.LoadListFromTree("Jobs", true);
  int changedCells = 0;
  int removedRows = 0;
  QObject::connect(&views.taskModel(), &QAbstractItemModel::dataChanged, &window,
                   [&] { ++changedCells; });
  QObject::connect(&views.taskModel(), &QAbstractItemModel::rowsRemoved, &window,
                   [&] { ++removedRows; });

  for (int change = 0; change < 400; ++change) {
    // A few writes between two redraws, as between two ticks.
    for (size_t write = Pick(7); write > 0; --write) RandomWrite(next);
    // Both snapshots are taken after the writes and before the redraw, because the expected result
    // depends on what was on screen at that moment.
    const Keys before = RowKeys(lists.taskList());
    const std::map<std::string, Keys> treeBefore = TreeChildren();
    switch (Pick(4)) {
      case 0:
        views.LoadTree();
        EXPECT_EQ(TreeChildren(), TreeAfterAWalk(treeBefore));
        break;
      case 1: {
        // Another view, or the same one again, chosen as the View menu and a node click do.
        const std::map<std::string, Keys> children = TreeChildren();
        // Jobs is put in by name, so there is a node to pick whatever the tree holds.
        Keys nodes = {"Jobs"};
        for (const auto& [parent, keys] : children)
          nodes.insert(nodes.end(), keys.begin(), keys.end());
        views.ShowView(nodes[Pick(nodes.size())]);
        break;
      }
      default:
        views.RefreshMainView();
        // A plain refresh redraws the lists but leaves new tasks without nodes until the next
        // LoadTree.
        EXPECT_EQ(TreeChildren(), treeBefore);
        break;
    }
    const std::string node = views.tree().SelectedKey();
    // Checked after all three kinds of redraw, so LoadTree has to bring the list up to date too. A
    // mismatch ends the test, since later changes build on this list.
    ASSERT_EQ(RowKeys(lists.taskList()), ListAfterAWalk(before, node)) << "change " << change;
    EXPECT_EQ(views.taskModel().rowCount(), lists.taskList().RowCount());
    // Every shown cell is what a refresh of every row would show.
    changedCells = 0;
    removedRows = 0;
    // The redraw before this one should have left nothing stale. The full refresh would signal a
    // cell or row that it missed, so both counters, set to zero just above, have to stay there.
    views.RefreshVisibleLists(false);
    EXPECT_EQ(changedCells, 0) << "change " << change;
    EXPECT_EQ(removedRows, 0) << "change " << change;
  }
  EXPECT_EQ(LogText(), "");
}

}  // namespace
}  // namespace k5
