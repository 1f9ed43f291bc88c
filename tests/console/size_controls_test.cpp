/*
 * Checks the window layout at two levels. The first tests feed plain numbers in twips to
 * LayOutFrame and SplitterBarLeft and compare the rectangles and positions that come back. The
 * later ones load the real form, send mouse events to its grab strip and read the splitter, bar
 * and widget geometry. Expected values there are converted through the form's own twips and
 * measured frame, so they follow the screen's resolution.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTreeView>
#include <cmath>
#include <vector>

#include "console/main_window.h"
#include "console/queue_views.h"
#include "console/task_tree.h"
#include "tests/console/main_window_fixture.h"

namespace k5 {
namespace {

// The default window: 10000 x 8000 twips, with a frame of 600, a status bar of 375 and a
// toolbar of 420.
constexpr FrameMetrics kDefaultWindow{.windowWidth = 10000,
                                      .windowHeight = 8000,
                                      .frameHeight = 600,
                                      .statusBarHeight = 375,
                                      .toolbarHeight = 420};

struct ClampCase {
  double windowWidth;
  float x;
  float laidOutAt;
};

class SplitterClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SplitterClamp, TheTreeWidthStaysBetweenAnInchAndThePanelLessFifteenHundred) {
  const ClampCase& c = GetParam();
  FrameMetrics metrics = kDefaultWindow;
  metrics.windowWidth = c.windowWidth;
  // A copy, because LayOutFrame takes the wanted position and writes the clamped one back into the
  // same variable.
  float x = c.x;
  const FrameLayout layout = LayOutFrame(metrics, x);
  EXPECT_EQ(x, c.laidOutAt);
  EXPECT_EQ(layout.tree.width, c.laidOutAt);
  EXPECT_EQ(layout.splitter.left, c.laidOutAt);
  EXPECT_EQ(layout.taskList.left, c.laidOutAt + 40);
  // The list's right edge stays 140 twips short of the window's width: at 2910 it starts at 2950
  // and is 6910 wide, ending at 9860.
  EXPECT_EQ(layout.taskList.width, c.windowWidth - (c.laidOutAt + 180));
}

// The upper bound is the window width less 1630. A width of 2500 gives 870, which is below the
// minimum of 1440, so both 2000 and 100 end at 870.
INSTANTIATE_TEST_SUITE_P(
    Positions, SplitterClamp,
    ::testing::Values(ClampCase{10000, 2910, 2910},  // the design position
                      ClampCase{10000, 500, 1440}, ClampCase{10000, 1440, 1440},
                      ClampCase{10000, 8370, 8370},
                      // The bar dropped at 9000 lays out at 10000 - 130 - 1500.
                      ClampCase{10000, 9000, 8370},
                      // Below a panel of 2940 the upper bound wins over the lower one.
                      ClampCase{2500, 2000, 870}, ClampCase{2500, 100, 870}));

TEST(SizeControlsTest, LaysTheClientAreaOutAroundTheSplitter) {
  float x = 2910;
  const FrameLayout layout = LayOutFrame(kDefaultWindow, x);
  EXPECT_EQ(layout.mainPicture, (TwipsRect{0, 75, 9870, 6950}));
  EXPECT_EQ(layout.lineWidth, 10000);
  EXPECT_EQ(layout.tree, (TwipsRect{0, 570, 2910, 6350}));
  // The strip spans 2910 to 3110 while the lists start at 2950, so the two rectangles overlap by
  // 160 twips.
  EXPECT_EQ(layout.splitter, (TwipsRect{2910, 570, 200, 6350}));
  EXPECT_EQ(layout.taskList.top, 570);
  // The two list heights add up to 40 less than the tree's 6350, as -100 and +60 are added to the
  // thirds. That leaves a 40 twip gap between the lists when their bottom meets the tree's.
  EXPECT_DOUBLE_EQ(layout.taskList.height, 2.0 / 3.0 * 6350 - 100);
  EXPECT_EQ(layout.stepList.left, 2950);
  EXPECT_EQ(layout.stepList.width, layout.taskList.width);
  EXPECT_DOUBLE_EQ(layout.stepList.height, 6350 / 3.0 + 60);
  EXPECT_EQ(layout.ucLN2Top, 445);
}

TEST(SizeControlsTest, TheStepListAlwaysEndsWhereTheTreeEnds) {
  // A height of 8000 gives a tree of 6350, whose third is not a whole number, so the first check
  // allows for floating-point rounding.
  for (const double height : {7000.0, 8000.0, 8001.0, 12345.0}) {
    FrameMetrics metrics = kDefaultWindow;
    metrics.windowHeight = height;
    float x = 3000;
    const FrameLayout layout = LayOutFrame(metrics, x);
    EXPECT_NEAR(layout.stepList.top + layout.stepList.height, layout.tree.top + layout.tree.height,
                1e-9)
        << height;
    EXPECT_EQ(layout.tree.top + layout.tree.height, layout.mainPicture.height - 30) << height;
  }
}

TEST(SizeControlsTest, TheDragBarStaysFiveHundredTwipsInsideTheWindow) {
  struct Case {
    float mouseX;
    float barLeft;
  };
  // The bar goes to 2910 plus the mouse offset, held between 500 and 9500. An offset of -2410
  // lands exactly on 500, -2409 gives 501, and 6590 reaches 9500.
  for (const Case& c : {Case{-3000, 500}, Case{-2410, 500}, Case{-2409, 501}, Case{100, 3010},
                        Case{6590, 9500}, Case{9000, 9500}}) {
    EXPECT_EQ(SplitterBarLeft(2910, c.mouseX, 10000), c.barLeft) << c.mouseX;
  }
}

class SizeControlsWindowTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    LoadForm();
    // resize sets the size without the window frame, so the outer width can exceed 10000 twips.
    // Tests that need the outer width ask WindowWidthTwips.
    form->resize(form->twips().ToPixelsX(10000), form->twips().ToPixelsY(8000));
    form->show();
    QApplication::processEvents();
  }

  // Sends a mouse event to the grab strip at x pixels inside it.
  void Mouse(QEvent::Type type, int x) {
    QWidget* strip = form->findChild<QWidget*>("imgSplitter");
    const QPointF local(x, 10);
    // On a release the set of buttons still held no longer includes the one let go, hence NoButton
    // there.
    QMouseEvent event(type, local, strip->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so callers can check the result without turning the
    // event loop.
    QApplication::sendEvent(strip, &event);
  }

  double WindowWidthTwips() const {
    return form->twips().FromPixelsX(form->frameGeometry().width());
  }
};

TEST_F(SizeControlsWindowTest, AStartBeginsAtTheDesignPosition) {
  EXPECT_EQ(form->SplitterLeft(), 2910);
  EXPECT_EQ(form->views().tree().width(), form->twips().ToPixelsX(2910));
}

TEST_F(SizeControlsWindowTest, DraggingTheStripMovesTheSplitterWithinItsBounds) {
  const Twips& twips = form->twips();
  QWidget* bar = form->findChild<QWidget*>("picSplitter");

  Mouse(QEvent::MouseButtonPress, 0);
  EXPECT_TRUE(form->SplitterDragging());
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), twips.ToPixelsX(50));
  // Far past the right edge: the bar stops 500 twips inside, the layout at its own bound.
  Mouse(QEvent::MouseMove, 5000);
  EXPECT_EQ(form->SplitterBarLeftEdge(), static_cast<float>(WindowWidthTwips() - 500));
  Mouse(QEvent::MouseButtonRelease, 5000);
  EXPECT_FALSE(form->SplitterDragging());
  EXPECT_FALSE(bar->isVisible());
  // The release applies the layout's own, tighter bound: the bar stood 500 twips inside the
  // window, but the splitter settles 1630 inside.
  EXPECT_FLOAT_EQ(form->SplitterLeft(), static_cast<float>(WindowWidthTwips() - 130 - 1500));

  // Far past the left edge: the bar stops at 500, the tree at 1440.
  Mouse(QEvent::MouseButtonPress, 0);
  Mouse(QEvent::MouseMove, -5000);
  EXPECT_EQ(form->SplitterBarLeftEdge(), 500);
  Mouse(QEvent::MouseButtonRelease, -5000);
  EXPECT_EQ(form->SplitterLeft(), 1440);
  EXPECT_EQ(form->views().tree().width(), twips.ToPixelsX(1440));

  // Within both bounds the splitter goes where the bar was dropped.
  Mouse(QEvent::MouseButtonPress, 0);
  // This drag starts from the 1440 left by the previous one. At 96 dpi, 1560 twips are 104 pixels,
  // which puts the splitter at 3000.
  Mouse(QEvent::MouseMove, twips.ToPixelsX(1560));
  Mouse(QEvent::MouseButtonRelease, twips.ToPixelsX(1560));
  EXPECT_FLOAT_EQ(form->SplitterLeft(),
                  static_cast<float>(1440 + twips.FromPixelsX(twips.ToPixelsX(1560))));
}

TEST_F(SizeControlsWindowTest, AMinimisedWindowIsNotLaidOutUntilItIsRestored) {
  form->showMinimized();
  ASSERT_TRUE(form->isMinimized());
  float x = 100;
  // While minimised the call must leave both the argument and the stored splitter alone; the same
  // 100 becomes 1440 after the restore.
  form->SizeControls(x);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(form->SplitterLeft(), 2910);

  form->showNormal();
  QApplication::processEvents();
  x = 100;
  form->SizeControls(x);
  EXPECT_EQ(x, 1440);
  EXPECT_EQ(form->SplitterLeft(), 1440);
}

TEST_F(SizeControlsWindowTest, TheListsFillTheSpaceRightOfTheTree) {
  const QTreeView& tasks = form->views().taskListView();
  const QTreeView& steps = form->views().stepListView();
  const QWidget& tree = form->views().tree();
  EXPECT_EQ(tasks.y(), tree.y());
  EXPECT_EQ(steps.x(), tasks.x());
  EXPECT_EQ(steps.width(), tasks.width());
  // Pixel rounding may leave the two bottoms one pixel apart.
  EXPECT_LE(std::abs((steps.y() + steps.height()) - (tree.y() + tree.height())), 1);
  EXPECT_GT(tasks.x(), tree.x() + tree.width());
  // Everything fits between the menu bar and the status bar.
  const int listsBottom = steps.mapTo(form.get(), QPoint(0, steps.height())).y();
  EXPECT_LE(listsBottom, form->statusBar()->y());
  EXPECT_GE(tree.mapTo(form.get(), QPoint(0, 0)).y(), form->menuBar()->height());
}

}  // namespace
}  // namespace k5
