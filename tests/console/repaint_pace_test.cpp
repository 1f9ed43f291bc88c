#include "console/repaint_pace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <chrono>

namespace k5 {
namespace {

using std::chrono::milliseconds;

// A window that paints a number and remembers the last number it painted.
class NumberWindow final : public QWidget {
 public:
  void Show(int number) {
    number_ = number;
    update();
  }
  int paints = 0;
  int painted = -1;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    painted = number_;
  }

 private:
  int number_ = 0;
};

class RepaintPaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(120, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.painted == 0; }));
  }

  // Each change in its own turn of the event loop, as a client that waits for its answers
  // brings them.
  void ShowOneByOne(int from, int to) {
    for (int number = from; number <= to; ++number) {
      window.Show(number);
      QCoreApplication::processEvents();
    }
  }

  NumberWindow window;
};

TEST_F(RepaintPaceTest, ABurstOfChangesIsPaintedOnceAtItsStartAndOnceWithTheLastChange) {
  // Long enough for the burst to end within it on any machine.
  constexpr milliseconds kInterval{1000};
  RepaintPace pace(window, kInterval);
  window.paints = 0;
  QElapsedTimer burst;
  burst.start();
  ShowOneByOne(1, 200);
  ASSERT_LT(burst.elapsed(), kInterval.count()) << "the burst outlasted the interval";
  EXPECT_EQ(window.paints, 1) << "only the first change paints at once";
  EXPECT_EQ(window.painted, 1);

  EXPECT_TRUE(QTest::qWaitFor([&] { return window.painted == 200; }, 5 * kInterval.count()))
      << "the last change was never painted";
  EXPECT_EQ(window.paints, 2);

  // A change after a quiet interval paints in its own turn again.
  QTest::qWait(static_cast<int>(kInterval.count()) + 50);
  window.Show(201);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.painted, 201);
}

TEST_F(RepaintPaceTest, WithoutThePaceEveryTurnPaints) {
  window.paints = 0;
  ShowOneByOne(1, 20);
  EXPECT_EQ(window.paints, 20);
  EXPECT_EQ(window.painted, 20);
}

TEST_F(RepaintPaceTest, AnExposureIsNotHeldBack) {
  RepaintPace pace(window, milliseconds(60'000));
  window.Show(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.painted, 1);
  window.Show(2);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.painted, 1) << "held back";
  window.hide();
  window.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.painted == 2; }, 5000));
}

}  // namespace
}  // namespace k5
