/*
 * Lays out and paints the start-up window from measures in twips. The constructor draws the
 * picture once into an image, places the two labels and centres the window; each paint event then
 * stretches that image over the window and draws the rules on it, while the labels paint
 * themselves on top as child widgets. ShowPainted and SetStatus both paint without waiting for the
 * event loop, so they work while the load keeps the thread busy.
 */
#include "console/splash_screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <array>
#include <thread>

#include "console/about_box.h"
#include "console/form_helpers.h"
#include "console/twips.h"
#include "console/window_utilities.h"
#include "core/console_view.h"
#include "core/startup/program_version.h"

namespace k5 {

namespace {

// The window and its picture, twips and pixels.
constexpr int kWidth = 6060;
constexpr int kHeight = 4560;
// The window's size at 15 twips per pixel (96 dpi): 6060 / 15 = 404 and 4560 / 15 = 304. At
// another scale paintEvent stretches the picture.
constexpr QSize kPictureSize(404, 304);
constexpr double kVersionPoints = 9.6;
constexpr int kVersionLeft = 4650;
constexpr int kVersionTop = 105;
constexpr int kStatusLeft = 1755;
constexpr int kStatusTop = 2700;
struct Rule {
  int x1, y1, x2, y2;
};
// In twips. The status line at 2700 starts just under the first rule (2610) and above the second
// (3825); the first rule's right end also bounds its label.
constexpr std::array<Rule, 2> kRules = {{{1620, 2610, 5865, 2610}, {1635, 3825, 5880, 3825}}};

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The program's picture: a queue of task sheets and the product's name on white, in the 16
// colours of the classic palette.
QImage DrawPicture(const QFont& font) {
  // Painted in full colour so that antialiasing has shades to work with; the reduction to 16
  // colours comes last.
  QImage image(kPictureSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const std::array<QColor, 3> accents = {QColor(0, 0, 128), QColor(0, 128, 0), QColor(128, 0, 0)};
  for (int i = 0; i < 3; ++i) {
    // Each sheet lies 14 right of and 30 below the one before and covers part of it with its white
    // fill. The third spans x 46 to 102, which leaves the text at x 117 clear.
    const QRectF sheet(18 + 14 * i, 46 + 30 * i, 56, 72);
    painter.setPen(QPen(QColor(0, 0, 0), 1.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(sheet);
    painter.fillRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 12), accents[i]);
    painter.setPen(QPen(QColor(128, 128, 128), 2));
    for (int line = 0; line < 4; ++line) {
      const qreal y = sheet.top() + 24 + 11 * line;
      painter.drawLine(QPointF(sheet.left() + 8, y),
                       QPointF(sheet.right() - 8 - 6 * (line % 2), y));
    }
  }
  QFont name = font;
  // Sized in pixels, because the text must fit a rectangle given in picture pixels whatever the
  // screen's resolution.
  name.setPixelSize(34);
  name.setBold(true);
  painter.setFont(name);
  painter.setPen(QColor(0, 0, 128));
  painter.drawText(QRect(117, 52, 280, 44), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Keldroma"));
  QFont subtitle = font;
  subtitle.setPixelSize(20);
  painter.setFont(subtitle);
  painter.setPen(QColor(0, 128, 128));
  painter.drawText(QRect(117, 100, 280, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Rovavudu Vidire"));
  painter.end();
  QVector<QRgb> palette;
  for (const QColor colour : {Qt::black, Qt::darkRed, Qt::darkGreen, Qt::darkYellow, Qt::darkBlue,
                              Qt::darkMagenta, Qt::darkCyan, Qt::lightGray, Qt::darkGray, Qt::red,
                              Qt::green, Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan, Qt::white}) {
    palette.push_back(colour.rgb());
  }
  // Takes the nearest palette colour for each pixel without dithering, so the antialiased edges
  // snap to one of the 16.
  return image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

}  // namespace

SplashScreen::SplashScreen() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setWindowTitle(FromBytes(kAppTitle));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  setPalette(white);
  setAutoFillBackground(true);
  SetFixedTwipsSize(*this, kWidth, kHeight);

  lblVersion = new QLabel(this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
  LabStat = new QLabel(QStringLiteral("Loading Application..."), this);
  LabStat->setObjectName(QStringLiteral("LabStat"));

  // Comes before the version's own size is set; fonts and text must both be in place for the
  // sizeHint calls below.
  ApplyFormFont(*this);
  QFont versionFont = lblVersion->font();
  versionFont.setPointSizeF(kVersionPoints);
  lblVersion->setFont(versionFont);
  lblVersion->setText(
      QString::fromStdString(VersionText(kVersionMajor, kVersionMinor, kVersionRevision)));
  picture_ = DrawPicture(font());

  const Twips twips = Twips::ForScreen(screen());
  // The version stands at the top right: its right edge keeps the margin of its top, and
  // a longer text grows to the left.
  const int right = twips.ToPixelsX(kWidth - kVersionTop);
  // At 15 twips per pixel the right edge is 5955 / 15 = 397 and the least width 397 - 310 = 87. A
  // text 100 pixels wide starts at 297 instead of 310.
  const int versionWidth =
      std::max(right - twips.ToPixelsX(kVersionLeft), lblVersion->sizeHint().width());
  lblVersion->setGeometry(right - versionWidth, twips.ToPixelsY(kVersionTop), versionWidth,
                          lblVersion->sizeHint().height());
  const int statusLeft = twips.ToPixelsX(kStatusLeft);
  LabStat->setGeometry(statusLeft, twips.ToPixelsY(kStatusTop),
                       twips.ToPixelsX(kRules[0].x2) - statusLeft, LabStat->sizeHint().height());

  if (const QScreen* shown = screen()) {
    const QRect area = shown->geometry();
    // The area's origin is added because a screen beside another need not start at 0, 0.
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

void SplashScreen::ShowPainted(std::chrono::milliseconds limit) {
  show();
  // Until the window is mapped, what is painted never reaches the screen. Only window-system
  // events arrive this early; nothing of the queue exists yet.
  QElapsedTimer waited;
  waited.start();
  while (!(windowHandle() != nullptr && windowHandle()->isExposed()) &&
         waited.elapsed() < limit.count()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Also reached when the limit ran out before the window was exposed.
  repaint();
}

void SplashScreen::SetStatus(std::string_view text) {
  LabStat->setText(FromBytes(text));
  LabStat->repaint();
}

QString SplashScreen::Status() const { return LabStat->text(); }

void SplashScreen::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(rect(), picture_);
  painter.setPen(palette().color(QPalette::WindowText));
  const Twips twips = Twips::ForScreen(screen());
  for (const Rule& rule : kRules) {
    painter.drawLine(twips.ToPixelsX(rule.x1), twips.ToPixelsY(rule.y1), twips.ToPixelsX(rule.x2),
                     twips.ToPixelsY(rule.y2));
  }
}

}  // namespace k5
