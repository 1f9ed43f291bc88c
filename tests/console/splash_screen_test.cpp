/*
 * Builds the splash window and checks its geometry, fonts, texts and a few painted pixels against
 * design positions in twips, converted for the screen it is on. A second test changes the progress
 * line on a shown window and reads it back.
 */
#include "console/splash_screen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include "console/about_box.h"
#include "console/twips.h"
#include "core/startup/program_version.h"
#include "tests/support/controls_fit.h"

namespace k5 {
namespace {

TEST(SplashScreenTest, HasTheDesignedLayoutCentredOnTheScreen) {
  SplashScreen splash;
  const Twips twips = Twips::ForScreen(splash.screen());
  EXPECT_EQ(splash.size(), QSize(twips.ToPixelsX(6060), twips.ToPixelsY(4560)));
  const QRect screen = splash.screen()->geometry();
  // QRect rounds its centre to whole pixels, so odd and even sizes can differ by one.
  EXPECT_LE(std::abs(splash.geometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(splash.geometry().center().y() - screen.center().y()), 1);
  // The window type is a value of several bits, so it is masked out and compared whole; testing
  // single bits would also match other types.
  EXPECT_EQ(splash.windowFlags() & Qt::WindowType_Mask, Qt::SplashScreen);
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);

  const auto& version = *splash.findChild<QLabel*>("lblVersion");
  EXPECT_EQ(version.text().toStdString(),
            VersionText(kVersionMajor, kVersionMinor, kVersionRevision));
  EXPECT_DOUBLE_EQ(version.font().pointSizeF(), 9.6);
  EXPECT_TRUE(version.alignment() & Qt::AlignRight);
  // At the top right: 105 twips down, its right edge as far inside the window.
  EXPECT_EQ(version.y(), twips.ToPixelsY(105));
  // QRect::right() is the last pixel inside the rectangle, one less than left plus width.
  EXPECT_EQ(version.geometry().right() + 1, twips.ToPixelsX(6060 - 105));
  EXPECT_LE(version.x(), twips.ToPixelsX(4650));
  const auto& status = *splash.findChild<QLabel*>("LabStat");
  EXPECT_EQ(status.text(), "Loading Application...");
  EXPECT_EQ(status.pos(), QPoint(twips.ToPixelsX(1755), twips.ToPixelsY(2700)));
  EXPECT_EQ(status.font().pointSize(), 8);
  EXPECT_TRUE(test::ControlsFit(splash));

  // White, with the picture over the whole window and the two rules across it.
  const QImage image = splash.grab().toImage();
  // Sampled just inside two opposite corners, away from the rules checked below.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), QColor(Qt::white));
  for (const int y : {2610, 3825}) {
    for (const int x : {1700, 3000, 5800}) {
      EXPECT_EQ(image.pixelColor(twips.ToPixelsX(x), twips.ToPixelsY(y)), QColor(Qt::black))
          << x << "," << y;
    }
  }
}

TEST(SplashScreenTest, APaintedProgressLineReadsTheLatestText) {
  SplashScreen splash;
  splash.show();
  splash.SetStatus("Loading Database...");
  // Read with no event loop turn in between, so SetStatus has to store the text before it returns.
  EXPECT_EQ(splash.Status(), "Loading Database...");
  EXPECT_TRUE(test::ControlsFit(splash));
}

}  // namespace
}  // namespace k5
