/*
 * Checks the status bar's numbered panels, first on a bare QStatusBar and then in the loaded main
 * window. The bare tests push counts through RefBar and read the texts back; the window test adds
 * tasks, switches the view and changes the queue state, expecting the panels to follow without
 * calling RefBar itself.
 */
#include "console/status_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QStatusBar>

#include "console/main_window.h"
#include "console/twips.h"
#include "tests/console/main_window_fixture.h"

namespace k5 {
namespace {

class StatusBarTest : public ::testing::Test {
 protected:
  QString Text(int panel) const { return panels.PanelText(panel); }

  // Members are built in declaration order, so the bar and the twips must stay above the panels
  // constructed from them.
  QStatusBar bar;
  Twips twips{96, 96};
  StatusBarPanels panels{bar, twips};
};

TEST_F(StatusBarTest, PanelsAreEmptyBeforeTheFirstRefreshAndAtLeastAnInchWide) {
  for (int panel = 1; panel <= 4; ++panel) EXPECT_TRUE(Text(panel).isEmpty()) << panel;
  // The clock panels keep themselves from the start.
  EXPECT_FALSE(Text(5).isEmpty());
  EXPECT_FALSE(Text(6).isEmpty());
  const QList<QLabel*> labels = bar.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), StatusBarPanels::kPanelCount);
  // An inch is 1440 twips, which is 96 pixels at the fixture's 96 dpi.
  for (const QLabel* label : labels) EXPECT_EQ(label->minimumWidth(), 96);
}

TEST_F(StatusBarTest, RefBarWritesTheCountsAndTheQueueState) {
  struct Case {
    StatusBarPanels::Counts counts;
    QStringList texts;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, false}, {"All Tasks: 0", "Visible Tasks: 0", "Task's Steps: 0", "Queue: Stopped"}},
      {{5, 2, 3, true}, {"All Tasks: 5", "Visible Tasks: 2", "Task's Steps: 3", "Queue: Running"}},
      // Plain numbers, never grouped.
      {{12345, 1000, 10, false},
       {"All Tasks: 12345", "Visible Tasks: 1000", "Task's Steps: 10", "Queue: Stopped"}},
  };
  for (const Case& c : cases) {
    // The same panels are reused for each case, so every call must replace the earlier texts.
    panels.RefBar(c.counts);
    for (int panel = 1; panel <= 4; ++panel) {
      // Panels count from 1, the expected texts from 0.
      EXPECT_EQ(Text(panel), c.texts[panel - 1]) << panel;
    }
  }
}

class StatusBarWindowTest : public test::MainWindowFixture {};

TEST_F(StatusBarWindowTest, TheCountsFollowTheViewAndTheQueueStateShowsAtOnce) {
  MainWindow& window = LoadForm();
  const auto text = [&](int panel) { return window.statusPanels().PanelText(panel).toStdString(); };
  // Loading the form already fills the count panels, which stay empty on a bare bar until RefBar
  // runs.
  EXPECT_EQ(text(1), "All Tasks: 0");
  EXPECT_EQ(text(2), "Visible Tasks: 0");
  EXPECT_EQ(text(3), "Task's Steps: 0");

  AddTask(1, "Run One", "Running");
  AddTask(2, "Run Two", "Running - Hold");
  AddTask(3, "Queued", "Ready");
  AddTask(4, "Later", "Waiting");
  AddTask(5, "Done", "Complete");
  window.findChild<QAction*>("mnuViewRun")->trigger();
  EXPECT_EQ(text(1), "All Tasks: 5");
  // Only the tasks in state "Running" and "Running - Hold" remain visible, while the first panel
  // still counts all five.
  EXPECT_EQ(text(2), "Visible Tasks: 2");
  EXPECT_EQ(text(3), "Task's Steps: 1");

  window.engine().QSS(false);
  EXPECT_EQ(text(4), "Queue: Stopped");
  window.engine().QSS(true);
  EXPECT_EQ(text(4), "Queue: Running");
}

}  // namespace
}  // namespace k5
