// The task and step lists of the main window driven with the mouse and the keys, shown and
// focused by a real window manager.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <optional>
#include <string>

#include "console/queue_views.h"
#include "console/task_tree.h"
#include "core/store/queue_lists.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "tests/console/main_window_fixture.h"
#include "tests/wm/x_screen.h"

namespace k5 {
namespace {

class StepListTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    if (!test::OnXScreen()) GTEST_SKIP() << "needs the X screen of scripts/test's wm stage";
  }

  // The step list shows the selected task's steps, and the Resume command follows its status.
  ::testing::AssertionResult ShowsTheSelectedTask() {
    QueueLists& lists = server->lists();
    const std::optional<std::string> selected = form->views().SelectedTaskKey();
    if (!selected) return ::testing::AssertionFailure() << "no task row is selected";
    const Store& steps = lists.stepList();
    if (steps.RowCount() == 0) return ::testing::AssertionFailure() << "no steps for " << *selected;
    for (int position = 1; position <= steps.RowCount(); ++position) {
      const std::string& step = steps.RowAt(position).Key();
      if (lists.GFL(kStepStore, step, field::kParent) != *selected) {
        return ::testing::AssertionFailure() << *selected << " is selected, " << step << " shown";
      }
    }
    const bool held = Status(*selected).find("- Hold") != std::string::npos;
    if (form->ToolbarButton("Run")->isEnabled() != held) {
      return ::testing::AssertionFailure() << "Resume does not follow " << *selected;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(StepListTest, AfterASortAViewSwitchAndKeyboardMovesTheStepsAreTheSelectedTasks) {
  MainWindow& window = LoadForm();
  AddTask(1, "Alpha", "Running");
  AddTask(2, "Beta", "Ready - Hold");
  AddTask(3, "Delta", "Running - Hold");
  AddTask(4, "Epsilon", "Running");
  AddTask(5, "Gamma", "Complete");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTreeView& list = window.views().taskListView();
  TaskTree& tree = window.views().tree();
  // The rows added one by one enter the list at the window's pace.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.model()->rowCount() == 5; }));

  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualRect(list.model()->index(2, 0)).center());
  ASSERT_EQ(window.views().SelectedTaskKey(), "000003-Delta");
  EXPECT_TRUE(ShowsTheSelectedTask()) << "after a click";

  // A click on the "Task Status" heading sorts by status.
  QHeaderView& header = *list.header();
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                    QPoint(header.sectionViewportPosition(2) + 5, header.height() / 2));
  EXPECT_TRUE(ShowsTheSelectedTask()) << "after a sort";

  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                    tree.visualItemRect(&tree.Node("Running")).center());
  ASSERT_EQ(tree.SelectedKey(), "Running");
  EXPECT_TRUE(ShowsTheSelectedTask()) << "after a switch of view";

  list.setFocus();
  for (const Qt::Key key :
       {Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Up}) {
    QTest::keyClick(&list, key);
    EXPECT_TRUE(ShowsTheSelectedTask()) << "after the key " << key;
  }

  // The keys in the tree load the view of the node they move to.
  tree.setFocus();
  QTest::keyClick(&tree, Qt::Key_Up);
  EXPECT_EQ(tree.SelectedKey(), "Jobs");
  EXPECT_EQ(server->lists().taskList().RowCount(), 5);
  EXPECT_TRUE(ShowsTheSelectedTask()) << "after a key in the tree";
}

}  // namespace
}  // namespace k5
