// The task list of the main window as the X server shows it after a burst of changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <string>

#include "console/queue_views.h"
#include "console/repaint_pace.h"
#include "console/task_tree.h"
#include "tests/console/main_window_fixture.h"
#include "tests/wm/x_screen.h"

namespace k5 {
namespace {

using namespace std::chrono_literals;

class TaskListPaintTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    if (!test::OnXScreen()) GTEST_SKIP() << "needs the X screen of scripts/test's wm stage";
  }
};

// The widget as it would paint now against what the screen shows of it.
bool ScreenShows(QWidget& widget) {
  const QImage drawn = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect onScreen(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  return test::GrabScreen().copy(onScreen) == drawn;
}

TEST_F(TaskListPaintTest, AfterABurstOfOneChangePerTurnTheScreenShowsTheLastChange) {
  MainWindow& window = LoadForm();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QWidget& list = *window.views().taskListView().viewport();
  ASSERT_TRUE(test::WaitFor([&] { return ScreenShows(list); }, 10s)) << "the empty list";

  // Well within one pace interval, so that only the first change is painted at once.
  for (int32_t number = 1; number <= 8; ++number) {
    AddTask(number, "Burst" + std::to_string(number), "Ready");
    QCoreApplication::processEvents();
  }
  // What the screen shows may trail the last change by one interval, no more; the rows
  // added enter the list at the same pace.
  const QAbstractItemModel& rows = *window.views().taskListView().model();
  EXPECT_TRUE(test::WaitFor([&] { return rows.rowCount() == 8 && ScreenShows(list); },
                            20 * RepaintPace::kInterval))
      << "the screen still shows an earlier state of the list";
}

}  // namespace
}  // namespace k5
