/*
 * Checks how the window's outer rectangle and state travel between the StartSet settings and the
 * screen. Settings hold twips as decimal text while Qt works in pixels, so the helpers convert
 * through the loaded window's own scale. A test stores values before the load, or changes the
 * window and unloads it, and then compares the frame geometry with the settings. The helpers use
 * the form, so one must exist before they are called.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <string>

#include "console/main_window.h"
#include "core/text/number_text.h"
#include "tests/console/main_window_fixture.h"

namespace k5 {
namespace {

class MainWindowPlacementTest : public test::MainWindowFixture {
 protected:
  int PixelsX(double twips) const { return form->twips().ToPixelsX(twips); }
  int PixelsY(double twips) const { return form->twips().ToPixelsY(twips); }
  std::string TwipsX(int pixels) const {
    // Gives the whole number of twips as text, so it can be compared directly with a stored
    // setting.
    return std::to_string(RoundHalfEven<int32_t>(form->twips().FromPixelsX(pixels)));
  }
  std::string TwipsY(int pixels) const {
    return std::to_string(RoundHalfEven<int32_t>(form->twips().FromPixelsY(pixels)));
  }
  // To be called before the load, which reads these values. The states used here are 0 for normal,
  // 1 for minimised and 2 for maximised.
  void StorePlacement(const char* left, const char* top, const char* width, const char* height,
                      const char* state) {
    WriteSetting("StartSet", "MainLeft", left);
    WriteSetting("StartSet", "MainTop", top);
    WriteSetting("StartSet", "MainWidth", width);
    WriteSetting("StartSet", "MainHeight", height);
    WriteSetting("StartSet", "WinState", state);
  }
};

TEST_F(MainWindowPlacementTest, WithoutStoredValuesTheWindowTakesTheDefaults) {
  MainWindow& window = LoadForm();
  // The stored numbers describe the window with its frame, so the frame geometry is compared, not
  // the inner size.
  const QRect outer = window.frameGeometry();
  EXPECT_EQ(outer.x(), PixelsX(1000));
  EXPECT_EQ(outer.y(), PixelsY(1000));
  EXPECT_EQ(outer.width(), PixelsX(10000));
  EXPECT_EQ(outer.height(), PixelsY(8000));
  EXPECT_EQ(window.windowState(), Qt::WindowNoState);
}

TEST_F(MainWindowPlacementTest, AStoredSizeBelowTheMinimumIsTakenAndOnlyLaterResizingIsHeld) {
  StorePlacement("150", "300", "4500", "3000", "0");
  MainWindow& window = LoadForm();
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.frameGeometry().width(), PixelsX(4500));
  EXPECT_EQ(window.frameGeometry().height(), PixelsY(3000));
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(PixelsX(150), PixelsY(300)));
  // Once the window is larger, the outer minimum holds it.
  window.resize(PixelsX(12000), PixelsY(9000));
  window.resize(10, 10);
  // At 15 twips to a pixel, for instance, 9500 by 7000 twips round to 633 by 467 pixels.
  EXPECT_EQ(window.frameGeometry().size(),
            QSize(RoundHalfEven<int>(9500 / window.twips().PerPixelX()),
                  RoundHalfEven<int>(7000 / window.twips().PerPixelY())));
}

TEST_F(MainWindowPlacementTest, AStoredMaximisedStateOpensTheWindowMaximised) {
  StorePlacement("1000", "1000", "10000", "8000", "2");
  MainWindow& window = LoadForm();
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(window.isMaximized());
}

TEST_F(MainWindowPlacementTest, UnloadSavesThePlacementOfANormalWindow) {
  MainWindow& window = LoadForm();
  window.show();
  window.move(PixelsX(1500), PixelsY(750));
  window.resize(PixelsX(10500), PixelsY(7500));
  QApplication::processEvents();
  window.Form_Unload();
  const QRect outer = window.frameGeometry();
  EXPECT_EQ(ReadSetting("StartSet", "MainLeft"), TwipsX(outer.x()));
  EXPECT_EQ(ReadSetting("StartSet", "MainTop"), TwipsY(outer.y()));
  EXPECT_EQ(ReadSetting("StartSet", "MainWidth"), TwipsX(outer.width()));
  EXPECT_EQ(ReadSetting("StartSet", "MainHeight"), TwipsY(outer.height()));
  EXPECT_EQ(ReadSetting("StartSet", "WinState"), "0");
  // The minimum applies no longer.
  EXPECT_EQ(window.minimumSize(), QSize(0, 0));

  // A restart puts the window back where it was.
  MainWindow& restarted = LoadForm();
  // The rectangle was copied before the first window was destroyed. Pixels must survive the trip
  // through twips: at 15 to a pixel, 100 pixels are stored as 1500 and come back as 100.
  EXPECT_EQ(restarted.frameGeometry(), outer);
}

TEST_F(MainWindowPlacementTest, UnloadOfAMaximisedOrMinimisedWindowSavesOnlyItsState) {
  struct Case {
    Qt::WindowState state;
    const char* saved;
  };
  for (const Case& c : {Case{Qt::WindowMaximized, "2"}, Case{Qt::WindowMinimized, "1"}}) {
    // These numbers differ from the defaults and from a maximised size, so finding them unchanged
    // shows that the unload did not write them.
    StorePlacement("111", "222", "9999", "7777", "0");
    MainWindow& window = LoadForm();
    window.show();
    window.setWindowState(c.state);
    // Lets the state change reach the window before the unload looks at it.
    QApplication::processEvents();
    window.Form_Unload();
    EXPECT_EQ(ReadSetting("StartSet", "WinState"), c.saved);
    EXPECT_EQ(ReadSetting("StartSet", "MainLeft"), "111");
    EXPECT_EQ(ReadSetting("StartSet", "MainTop"), "222");
    EXPECT_EQ(ReadSetting("StartSet", "MainWidth"), "9999");
    EXPECT_EQ(ReadSetting("StartSet", "MainHeight"), "7777");
  }
}

}  // namespace
}  // namespace k5
