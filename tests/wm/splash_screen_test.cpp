// The splash screen of the real server as the X server shows it while the queue loads.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <set>
#include <string>

#include "console/twips.h"
#include "tests/wm/real_server.h"
#include "tests/wm/x_screen.h"

namespace k5 {
namespace {

using namespace std::chrono_literals;

bool IsWhite(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }
bool IsDark(QRgb pixel) { return qGray(pixel) < 100; }

// The share of the rectangle's pixels that pass the test.
template <class Test>
double Share(const QImage& screen, const QRect& area, Test test) {
  int passed = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) passed += test(screen.pixel(x, y)) ? 1 : 0;
  }
  return static_cast<double>(passed) / (area.width() * area.height());
}

class SplashScreenTest : public test::RealServerTest {};

TEST_F(SplashScreenTest, IsPaintedWhileTheQueueLoadsWithItsLayoutAndEachProgressLine) {
  const Twips twips = Twips::ForScreen();
  // 6060 x 4560 twips, centred on the screen.
  const QSize size(twips.ToPixelsX(6060), twips.ToPixelsY(4560));
  const QImage first = test::GrabScreen();
  const QRect splash(
      QPoint((first.width() - size.width()) / 2, (first.height() - size.height()) / 2), size);
  const auto at = [&](int left, int top, int right, int bottom) {
    return QRect(
        QPoint(splash.left() + twips.ToPixelsX(left), splash.top() + twips.ToPixelsY(top)),
        QPoint(splash.left() + twips.ToPixelsX(right), splash.top() + twips.ToPixelsY(bottom)));
  };
  // The progress line between the rules.
  const QRect status = at(1755, 2700, 5800, 3700);
  auto server = Start();
  int painted = 0;
  std::set<std::string> progressLines;
  bool serving = false;
  while (!serving && server->Running()) {
    const QImage screen = test::GrabScreen();
    // Taken before the bus object answered: the load was still running.
    serving = Serving(50ms);
    if (serving) break;
    if (Share(screen, splash.adjusted(2, 2, -2, -2), IsWhite) < 0.5) continue;
    ++painted;
    SCOPED_TRACE("grab " + std::to_string(painted));
    // Nothing of the splash outside its rectangle.
    EXPECT_LT(Share(screen, QRect(splash.left() - 3, splash.top(), 2, splash.height()), IsWhite),
              0.5);
    EXPECT_LT(Share(screen, QRect(splash.right() + 2, splash.top(), 2, splash.height()), IsWhite),
              0.5);
    // The two rules, dark across their length.
    EXPECT_GT(Share(screen, at(1700, 2610, 5800, 2610).adjusted(0, -1, 0, 1), IsDark), 0.3);
    EXPECT_GT(Share(screen, at(1700, 3825, 5800, 3825).adjusted(0, -1, 0, 1), IsDark), 0.3);
    // The version at the top right, the picture's name below it on the left.
    EXPECT_GT(Share(screen, at(3000, 105, 5955, 330), IsDark), 0.02);
    EXPECT_GT(Share(screen, at(1755, 700, 5000, 2000), IsDark), 0.02);
    const QImage line = screen.copy(status);
    if (Share(line, line.rect(), IsDark) > 0.01) {
      progressLines.insert(std::string(reinterpret_cast<const char*>(line.constBits()),
                                       static_cast<size_t>(line.sizeInBytes())));
    }
  }
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  EXPECT_GT(painted, 0) << "the splash screen was never seen painted during the load";
  // "Loading Settings...", "Loading Database..." and the others, each painted as it came.
  EXPECT_GE(progressLines.size(), 3u);
  Stop(*server);
}

}  // namespace
}  // namespace k5
