// The main window of the real server, placed and framed by a real window manager.
#include <gtest/gtest.h>

#include <QRect>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "console/twips.h"
#include "core/startup/program_version.h"
#include "tests/wm/real_server.h"
#include "tests/wm/x_screen.h"

namespace k5 {
namespace {

using namespace std::chrono_literals;

class WindowPlacementTest : public test::RealServerTest {
 protected:
  // The framed window once the window manager and the program have done with it: the same
  // rectangle three times over 600 ms.
  std::optional<QRect> SettledWindow() const {
    std::optional<QRect> last;
    int same = 0;
    test::WaitFor(
        [&] {
          const std::optional<QRect> now = test::FramedWindow(MainWindowCaption());
          same = now && now == last ? same + 1 : 0;
          last = now;
          if (same < 2) std::this_thread::sleep_for(200ms);
          return same >= 2;
        },
        60s);
    return same >= 2 ? last : std::nullopt;
  }

  // The placement stored in StartSet, in pixels of the screen.
  QRect StoredPlacement(const Twips& twips) const {
    const auto read = [&](const char* name) { return std::stod(Setting("StartSet", name)); };
    return QRect(twips.ToPixelsX(read("MainLeft")), twips.ToPixelsY(read("MainTop")),
                 twips.ToPixelsX(read("MainWidth")), twips.ToPixelsY(read("MainHeight")));
  }
};

// Every edge within one pixel.
::testing::AssertionResult WithinAPixel(const QRect& shown, const QRect& expected) {
  if (std::abs(shown.left() - expected.left()) <= 1 &&
      std::abs(shown.top() - expected.top()) <= 1 &&
      std::abs(shown.width() - expected.width()) <= 1 &&
      std::abs(shown.height() - expected.height()) <= 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << shown.left() << ", " << shown.top() << ") " << shown.width() << " x "
         << shown.height() << " instead of (" << expected.left() << ", " << expected.top() << ") "
         << expected.width() << " x " << expected.height();
}

TEST_F(WindowPlacementTest, FiveStartsAndClosesKeepTheOuterPlacementToAPixel) {
  const Twips twips = Twips::ForScreen();
  // The defaults: left and top 1000, width 10000 and height 8000 twips, frame included.
  const QRect defaults(twips.ToPixelsX(1000), twips.ToPixelsY(1000), twips.ToPixelsX(10000),
                       twips.ToPixelsY(8000));
  QRect expected = defaults;
  for (int start = 1; start <= 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    auto server = Start();
    ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
    const std::optional<QRect> shown = SettledWindow();
    ASSERT_TRUE(shown.has_value()) << "the main window was not shown framed";
    EXPECT_TRUE(WithinAPixel(*shown, expected));
    Stop(*server);
    EXPECT_EQ(Setting("StartSet", "WinState"), "0");
    const QRect saved = StoredPlacement(twips);
    EXPECT_TRUE(WithinAPixel(saved, *shown));
    EXPECT_TRUE(WithinAPixel(saved, defaults));
    expected = saved;
  }
}

}  // namespace
}  // namespace k5
