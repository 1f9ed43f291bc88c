// The main window in this process, framed by a real window manager.
#include <gtest/gtest.h>

#include <QWindow>
#include <optional>

#include "console/twips.h"
#include "console/window_utilities.h"
#include "core/startup/program_version.h"
#include "core/text/number_text.h"
#include "tests/console/main_window_fixture.h"
#include "tests/wm/x_screen.h"

namespace k5 {
namespace {

class MainWindowFrameTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    if (!test::OnXScreen()) GTEST_SKIP() << "needs the X screen of scripts/test's wm stage";
  }

  // The loaded window, shown and framed by the window manager.
  MainWindow& ShowFramed() {
    MainWindow& window = LoadForm();
    window.show();
    EXPECT_TRUE(test::WaitFor([&] {
      return test::FramedWindow(MainWindowCaption()).has_value() &&
             !window.windowHandle()->frameMargins().isNull();
    }));
    return window;
  }
};

TEST_F(MainWindowFrameTest, TheOuterFrameCannotBeMadeSmallerThanTheMinimum) {
  MainWindow& window = ShowFramed();
  const Twips& twips = window.twips();
  const QSize minimum(RoundHalfEven<int>(9500 / twips.PerPixelX()),
                      RoundHalfEven<int>(7000 / twips.PerPixelY()));
  const QMargins frame = window.windowHandle()->frameMargins();
  const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  ASSERT_FALSE(frameSize.isNull()) << "the window manager drew no frame";
  // What the window manager holds the operator's resizing to: the client area of the minimum.
  EXPECT_TRUE(test::WaitFor([&] {
    return test::MinimumSizeHint(MainWindowCaption()) == minimum - frameSize;
  })) << "minimum client size "
      << test::MinimumSizeHint(MainWindowCaption()).value_or(QSize()).width() << " x "
      << test::MinimumSizeHint(MainWindowCaption()).value_or(QSize()).height();
  window.resize(10, 10);
  EXPECT_TRUE(test::WaitFor([&] {
    const std::optional<QRect> shown = test::FramedWindow(MainWindowCaption());
    return shown && shown->size() == minimum;
  })) << "outer "
      << test::FramedWindow(MainWindowCaption()).value_or(QRect()).width() << " x "
      << test::FramedWindow(MainWindowCaption()).value_or(QRect()).height();
}

}  // namespace
}  // namespace k5
