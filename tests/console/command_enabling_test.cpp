/*
 * Checks which task and queue commands are on, first as plain values and then in the real window.
 * The value tests describe a selection by row count, one-based position and status, hand over the
 * earlier states, and compare the states that come back. The window tests add tasks, press toolbar
 * buttons or trigger menu actions, and read the enabled flags from the actions themselves. Each
 * step starts from the selection, status or queue state the step before it left, so the order of
 * the calls within a window test matters.
 */
#include "console/command_enabling.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

#include "console/main_window.h"
#include "console/queue_views.h"
#include "console/status_bar.h"
#include "console/store_table_model.h"
#include "console/task_tree.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "tests/console/main_window_fixture.h"

namespace k5 {
namespace {

// One status with the flags expected for it. The row count and position stay at 1 in this suite,
// so the status alone makes the difference between cases.
struct StatusCase {
  std::string status;
  bool resume;
  bool hold;
  bool cancel;
};

// Empty on purpose: the class only ties the parameter type to the suite name.
class CommandEnablingByStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CommandEnablingByStatus, TaskCommandsFollowTheSelectedStatus) {
  const StatusCase& c = GetParam();
  const TaskCommandStates states =
      MC({.rowCount = 1, .selectedPosition = 1, .status = c.status}, TaskCommandStates{});
  EXPECT_EQ(states.resume, c.resume);
  EXPECT_EQ(states.hold, c.hold);
  EXPECT_EQ(states.cancel, c.cancel);
  // Properties and refresh are expected for every status, finished ones included, so a completed
  // task can still be inspected.
  EXPECT_TRUE(states.properties);
  EXPECT_TRUE(states.refresh);
}

// The statuses fall into three groups. A hold allows only resume, a completion allows none of the
// three, and everything else allows hold and cancel. "Running - Cancelling" belongs to the last
// group, so cancel stays on while a task is being cancelled.
INSTANTIATE_TEST_SUITE_P(
    Statuses, CommandEnablingByStatus,
    ::testing::Values(
        StatusCase{"Waiting", false, true, true}, StatusCase{"Ready", false, true, true},
        StatusCase{"Ready - Hold", true, false, false},
        StatusCase{"Waiting - Hold", true, false, false}, StatusCase{"Running", false, true, true},
        StatusCase{"Running - Hold", true, false, false},
        StatusCase{"Running - Cancelling", false, true, true},
        StatusCase{"Complete", false, false, false},
        StatusCase{"Complete - Cancelled", false, false, false},
        StatusCase{"Complete - Unfinished", false, false, false},
        // The test is exact: other letter case is no hold and no completion.
        StatusCase{"ready - hold", false, true, true}, StatusCase{"complete", false, true, true},
        // "- Hold" counts without its leading blank as well.
        StatusCase{"Ready- Hold", true, false, false}));

// The selected row counts from 1, so a selection equal to rowCount is the last row.
struct PositionCase {
  int rowCount;
  int selected;
  bool previous;
  bool next;
};

class CommandEnablingByPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(CommandEnablingByPosition, PreviousAndNextFollowTheSelectedRow) {
  const PositionCase& c = GetParam();
  const TaskCommandStates states =
      MC({.rowCount = c.rowCount, .selectedPosition = c.selected, .status = "Waiting"},
         TaskCommandStates{});
  EXPECT_EQ(states.previous, c.previous);
  EXPECT_EQ(states.next, c.next);
}

// Previous needs a row above and next a row below. With 3 rows, row 2 has both and row 3 has only
// previous; a single row has neither.
INSTANTIATE_TEST_SUITE_P(Positions, CommandEnablingByPosition,
                         ::testing::Values(PositionCase{1, 1, false, false},
                                           PositionCase{2, 1, false, true},
                                           PositionCase{2, 2, true, false},
                                           PositionCase{3, 2, true, true},
                                           PositionCase{3, 3, true, false}));

TEST(CommandEnablingTest, NoRowOrNoSelectionTurnsEveryTaskCommandOff) {
  // Refresh stays on because it does not depend on a selected task.
  const TaskCommandStates off{.resume = false,
                              .hold = false,
                              .cancel = false,
                              .properties = false,
                              .previous = false,
                              .next = false,
                              .refresh = true};
  // The first selection is an empty list. The second has three rows but position 0, which means no
  // selection, so its "Running" status must not turn anything on.
  for (const TaskListSelection& selection :
       std::vector<TaskListSelection>{{0, 0, std::nullopt}, {3, 0, "Running"}}) {
    EXPECT_EQ(MC(selection, TaskCommandStates{}), off);
  }
}

// A status of nullopt stands for a selected row whose status could not be read.
TEST(CommandEnablingTest, AnUnreadableTaskKeepsTheEarlierTaskCommandStates) {
  const TaskCommandStates heldBefore = MC({1, 1, "Ready - Hold"}, TaskCommandStates{});
  // Resume, hold and cancel come from heldBefore, but previous and next are worked out anew.
  // heldBefore was row 1 of 1 with both off; row 2 of 2 turns previous on.
  const TaskCommandStates afterHeld = MC({2, 2, std::nullopt}, heldBefore);
  EXPECT_TRUE(afterHeld.resume);
  EXPECT_FALSE(afterHeld.hold);
  EXPECT_FALSE(afterHeld.cancel);
  EXPECT_TRUE(afterHeld.properties);
  EXPECT_TRUE(afterHeld.previous);
  EXPECT_FALSE(afterHeld.next);

  // Cancel is kept off while the kept resume is on, even when it was on before.
  TaskCommandStates inconsistent = heldBefore;
  // Resume and cancel are now both on, a pair that none of the readable statuses above produces.
  inconsistent.cancel = true;
  EXPECT_FALSE(MC({1, 1, std::nullopt}, inconsistent).cancel);

  const TaskCommandStates runningBefore = MC({1, 1, "Running"}, TaskCommandStates{});
  // The position is again row 1 of 1, so the fresh flags match the kept ones and the whole struct
  // can be compared.
  EXPECT_EQ(MC({1, 1, std::nullopt}, runningBefore), runningBefore);
}

// The argument says whether the queue is started. Just one of the two commands is on in either
// state.
TEST(CommandEnablingTest, StartAndStopQueueFollowTheQueueState) {
  EXPECT_EQ(QueueCommands(true), (QueueCommandStates{.start = false, .stop = true}));
  EXPECT_EQ(QueueCommands(false), (QueueCommandStates{.start = true, .stop = false}));
}

// The window's menus and toolbar as MC and the queue state leave them.
class CommandWindowTest : public test::MainWindowFixture {
 protected:
  // The window is loaded before each test body, so the tests begin with an empty list and add
  // their tasks to a live window.
  void SetUp() override { LoadForm(); }

  // The name must be that of an existing action, because the result of findChild is used without a
  // null check.
  bool Enabled(const char* name) const { return form->findChild<QAction*>(name)->isEnabled(); }
  bool ButtonEnabled(const char* key) const { return form->ToolbarButton(key)->isEnabled(); }

  // Resume, Hold, Cancel in the Task menu, each equal to its toolbar button.
  std::vector<bool> TaskCommands() const {
    // These have to be EXPECT checks: the ASSERT macros return without a value and so do not
    // compile in a function that returns a vector.
    EXPECT_EQ(ButtonEnabled("Run"), Enabled("mnuControlsReady"));
    EXPECT_EQ(ButtonEnabled("Pause"), Enabled("mnuControlsHold"));
    EXPECT_EQ(ButtonEnabled("Stop"), Enabled("mnuControlsCancel"));
    return {Enabled("mnuControlsReady"), Enabled("mnuControlsHold"), Enabled("mnuControlsCancel")};
  }
  int Selected() const { return form->views().SelectedTaskPosition(); }
  // Tells whose steps are loaded by reading the parent field of a step row, which holds the key
  // that AddTask returned for the task. The row count is checked first, and an empty step list
  // gives an empty string.
  std::string ShownStepsParent() const {
    const Store& steps = server->lists().stepList();
    return steps.RowCount() == 0
               ? ""
               : server->lists().GFL(kStepStore, steps.RowAt(1).Key(), field::kParent);
  }
};

TEST_F(CommandWindowTest, AnEmptyListLeavesOnlyRefreshOn) {
  EXPECT_EQ(TaskCommands(), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(ButtonEnabled("Previous"));
  EXPECT_FALSE(ButtonEnabled("Next"));
  EXPECT_FALSE(Enabled("mnuViewStepWin"));
  EXPECT_FALSE(ButtonEnabled("Prop"));
  EXPECT_TRUE(Enabled("mnuViewRefresh"));
  EXPECT_TRUE(ButtonEnabled("Refresh"));
  // Task buttons do nothing without a selected row.
  form->Toolbar1_ButtonClick("Pause");
  EXPECT_EQ(Selected(), 0);
}

TEST_F(CommandWindowTest, TheToolbarWalksTheListAndTheCommandsFollowTheRow) {
  const std::string running = AddTask(1, "A Running", "Running");
  const std::string held = AddTask(2, "B Held", "Waiting - Hold");
  const std::string done = AddTask(3, "C Done", "Complete - Cancelled");
  // The first task is selected without a click, and adding the other two does not move the
  // selection.
  ASSERT_EQ(Selected(), 1);
  EXPECT_EQ(TaskCommands(), (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(ButtonEnabled("Previous"));
  EXPECT_TRUE(ButtonEnabled("Next"));

  form->Toolbar1_ButtonClick("Next");
  EXPECT_EQ(Selected(), 2);
  // Walking with the toolbar also reloads the step list for the new row, unlike opening the popup
  // in a later test.
  EXPECT_EQ(ShownStepsParent(), held);
  EXPECT_EQ(TaskCommands(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(ButtonEnabled("Previous"));
  EXPECT_TRUE(ButtonEnabled("Next"));

  form->Toolbar1_ButtonClick("Next");
  EXPECT_EQ(Selected(), 3);
  // The completed task turns all three commands off, while properties below remain available.
  EXPECT_EQ(TaskCommands(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(Enabled("mnuViewStepWin"));
  EXPECT_TRUE(ButtonEnabled("Prop"));
  EXPECT_FALSE(ButtonEnabled("Next"));
  // Next on the last row moves nothing.
  form->Toolbar1_ButtonClick("Next");
  EXPECT_EQ(Selected(), 3);
  EXPECT_EQ(ShownStepsParent(), done);

  // Two steps back lead from row 3 to row 1.
  form->Toolbar1_ButtonClick("Previous");
  form->Toolbar1_ButtonClick("Previous");
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(ShownStepsParent(), running);
}

TEST_F(CommandWindowTest, HoldAndResumeActOnTheSelectedTask) {
  const std::string task = AddTask(1, "Waits", "Waiting");
  // Hold adds " - Hold" to the status and resume takes it off again, so the task returns to plain
  // "Waiting". Resume is run once from the menu and once from the toolbar to cover both routes.
  form->Toolbar1_ButtonClick("Pause");
  EXPECT_EQ(Status(task), "Waiting - Hold");
  EXPECT_EQ(TaskCommands(), (std::vector<bool>{true, false, false}));
  form->findChild<QAction*>("mnuControlsReady")->trigger();
  EXPECT_EQ(Status(task), "Waiting");
  form->Toolbar1_ButtonClick("Pause");
  form->Toolbar1_ButtonClick("Run");
  EXPECT_EQ(Status(task), "Waiting");
}

TEST_F(CommandWindowTest, ThePopupOffersWhatTheRowItWasOpenedOnAllows) {
  const std::string running = AddTask(1, "A Running", "Running");
  AddTask(2, "B Done", "Complete");
  ASSERT_EQ(Selected(), 1);
  // Hold is on for the running task. The all-off result after the click therefore shows that the
  // commands moved to the second row's status.
  ASSERT_TRUE(Enabled("mnuControlsHold"));

  form->show();
  QTreeView& list = form->views().taskListView();
  // The second row enters the list at the window's pace.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.model()->rowCount() == 2; }));
  // Model rows count from 0, so index 1 is the row that Selected() reports as 2. The rectangle is
  // in viewport coordinates, as the event below needs.
  const QPoint second = list.visualRect(form->views().taskModel().index(1, 0)).center();
  // Qt's buttons argument holds the state after the event, so it is NoButton once the right button
  // has been released.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(second),
                      list.viewport()->mapToGlobal(QPointF(second)), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  // Item views receive their mouse events through the viewport, so the event goes there and not to
  // the list itself.
  QApplication::sendEvent(list.viewport(), &release);

  EXPECT_EQ(Selected(), 2);
  EXPECT_TRUE(form->taskMenu().isVisible());
  // A finished task cannot be held from its popup.
  EXPECT_EQ(TaskCommands(), (std::vector<bool>{false, false, false}));
  // The step list is not reloaded for the popup's row.
  EXPECT_EQ(ShownStepsParent(), running);
  // Closed first, so that a popup seen after the next click could only come from that click.
  form->taskMenu().hide();

  // Below the last row there is no popup.
  form->ListView1_MouseUp(Qt::RightButton, QPoint(5, list.viewport()->height() - 2));
  EXPECT_FALSE(form->taskMenu().isVisible());
  // A click on empty space keeps the earlier selection instead of clearing it.
  EXPECT_EQ(Selected(), 2);
}

TEST_F(CommandWindowTest, StartAndStopQueueFollowTheQueueState) {
  // The rest of the test relies on the queue being started when the window loads.
  ASSERT_TRUE(form->engine().QueueStarted());
  EXPECT_FALSE(Enabled("mnuFileStartQ"));
  EXPECT_TRUE(Enabled("mnuFileStopQ"));
  // One click has to reach the engine, both menu entries, both toolbar buttons and the status
  // panel; the test asks for no refresh in between.
  form->Toolbar1_ButtonClick("StopQ");
  EXPECT_FALSE(form->engine().QueueStarted());
  EXPECT_TRUE(Enabled("mnuFileStartQ"));
  EXPECT_FALSE(Enabled("mnuFileStopQ"));
  EXPECT_TRUE(ButtonEnabled("StartQ"));
  EXPECT_FALSE(ButtonEnabled("StopQ"));
  // The status bar says so at once.
  EXPECT_EQ(form->statusPanels().PanelText(4).toStdString(), "Queue: Stopped");
  form->findChild<QAction*>("mnuFileStartQ")->trigger();
  EXPECT_TRUE(form->engine().QueueStarted());
  EXPECT_EQ(form->statusPanels().PanelText(4).toStdString(), "Queue: Running");
}

TEST_F(CommandWindowTest, MenusCarryTheirCaptionsAndShortcuts) {
  struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  // The ampersand marks the access key and is part of the text that QAction returns. An empty
  // shortcut means the action must have none.
  for (const Item& item :
       {Item{"mnuFileStartQ", "&Start Queue", "Ctrl+S"},
        Item{"mnuFileStopQ", "Sto&p Queue", "Ctrl+T"}, Item{"mnuFileExit", "E&xit", ""},
        Item{"mnuControlsReady", "&Resume", "Ctrl+R"}, Item{"mnuControlsHold", "&Hold", "Ctrl+H"},
        Item{"mnuControlsCancel", "&Cancel", ""}, Item{"mnuViewStepWin", "&Properties", "Ctrl+P"},
        Item{"mnuViewLog", "Server &Log", "Ctrl+L"}, Item{"mnuViewRefresh", "&Refresh", "F5"},
        Item{"mnuViewAll", "&All Tasks", "Ctrl+A"}, Item{"mnuViewRun", "R&unning Tasks", ""},
        Item{"mnuViewReady", "R&eady Tasks", ""}, Item{"mnuViewWait", "&Waiting Tasks", ""},
        Item{"mnuViewCom", "&Complete Tasks", ""}, Item{"mnuHelpContents", "&Contents", "F1"},
        Item{"mnuHelpSupport", "Keldroma &Support", ""},
        Item{"mnuHelpAbout", "&About Keldroma Server", ""}}) {
    const QAction* action = form->findChild<QAction*>(item.name);
    // Stops the test on a missing action, since the next lines use the pointer.
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text().toStdString(), item.caption);
    EXPECT_EQ(action->shortcut().toString().toStdString(), item.shortcut) << item.name;
  }
  // The key is the name that Toolbar1_ButtonClick takes and need not match the caption: "Run" is
  // shown as "Resume".
  struct Button {
    const char* key;
    const char* caption;
    const char* tooltip;
  };
  for (const Button& button :
       {Button{"Run", "Resume", "Resume Task"}, Button{"Pause", "Hold", "Hold Task"},
        Button{"Stop", "Cancel", "Cancel Task"}, Button{"Previous", "Previous", "Previous Task"},
        Button{"Next", "Next", "Next Task"}, Button{"Prop", "Prop", "Task's Properties"},
        Button{"Refresh", "Refresh", "Refresh View"}, Button{"StartQ", "Start", "Start Queue"},
        Button{"StopQ", "Stop", "Stop Queue"}}) {
    const QAction* action = form->ToolbarButton(button.key);
    ASSERT_NE(action, nullptr) << button.key;
    EXPECT_EQ(action->text().toStdString(), button.caption);
    EXPECT_EQ(action->toolTip().toStdString(), button.tooltip);
  }
}

}  // namespace
}  // namespace k5
