/*
 * Draws etched rules, a dark line with a light one beside it, in two ways. The two rule widgets
 * work out their lines from their present size at each paint and take the palette's colours. The
 * separator instead draws in twips through a LineTarget, and the canvas is such a target, keeping
 * the lines in an image that it copies to the screen on repaint. Since the image keeps what was
 * drawn, a separator is removed by drawing over it in the background colour.
 */
#include "console/etched_line.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>

#include "console/twips.h"

namespace k5 {

namespace {

// Designed sizes and the dark line's designed start, twips.
constexpr int kHorizontalWidth = 5265;
constexpr int kHorizontalHeight = 90;
constexpr int kVerticalWidth = 150;
constexpr int kVerticalHeight = 4005;
constexpr int kVerticalLineX = 90;
// Overshoots both ends; the control clips it.
constexpr int kVerticalLineTop = -360;

// At 96 dots per inch 15 twips are one pixel, as 1440 twips make an inch.
constexpr float kLightOffset = 15;
constexpr QRgb kSeparatorGrey = qRgb(132, 132, 132);
constexpr QRgb kSeparatorWhite = qRgb(255, 255, 255);

void PaintEtched(QWidget& widget, const EtchedLines& lines) {
  QPainter painter(&widget);
  painter.setPen(widget.palette().color(QPalette::Dark));
  painter.drawLine(lines.dark);
  painter.setPen(widget.palette().color(QPalette::Light));
  painter.drawLine(lines.light);
}

}  // namespace

ucLN::ucLN(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

EtchedLines ucLN::lines() const {
  const int x1 = 0;
  const int y = 0;
  const QLine dark(x1, y, width() - x1, y);
  return {dark, dark.translated(0, 1)};
}

QSize ucLN::sizeHint() const {
  const Twips twips = Twips::ForScreen(screen());
  return {twips.ToPixelsX(kHorizontalWidth), twips.ToPixelsY(kHorizontalHeight)};
}

void ucLN::paintEvent(QPaintEvent* /*event*/) { PaintEtched(*this, lines()); }

ucLNV::ucLNV(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

EtchedLines ucLNV::lines() const {
  const Twips twips = Twips::ForScreen(screen());
  const int x = twips.ToPixelsX(kVerticalLineX);
  const int y1 = twips.ToPixelsY(kVerticalLineTop);
  // Since y1 is negative, subtracting it puts the end below the bottom edge: at 96 dots per inch
  // y1 is -24, so a height of 100 gives a line from -24 to 124.
  const QLine dark(x, y1, x, height() - y1);
  return {dark, dark.translated(1, 0)};
}

QSize ucLNV::sizeHint() const {
  const Twips twips = Twips::ForScreen(screen());
  return {twips.ToPixelsX(kVerticalWidth), twips.ToPixelsY(kVerticalHeight)};
}

void ucLNV::paintEvent(QPaintEvent* /*event*/) { PaintEtched(*this, lines()); }

LineCanvas::LineCanvas(QWidget& window) : QWidget(&window), window_(window) {
  // Clicks on the backdrop go to the window beneath it, as if the canvas were not there.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(window.rect());
  lower();
  // A child widget does not follow its parent's size by itself, so the canvas listens for the
  // window's resize events.
  window.installEventFilter(this);
}

QColor LineCanvas::BackColor() const { return window_.palette().color(QPalette::Window); }

float LineCanvas::Width() const {
  return static_cast<float>(
      Twips::ForScreen(screen()).FromPixelsX(window_.frameGeometry().width()));
}

float LineCanvas::Height() const {
  return static_cast<float>(
      Twips::ForScreen(screen()).FromPixelsY(window_.frameGeometry().height()));
}

void LineCanvas::DrawLine(QPointF from, QPointF to, QColor colour) {
  const Twips twips = Twips::ForScreen(screen());
  const auto pixel = [&twips](QPointF point) {
    return QPoint(twips.ToPixelsX(point.x()), twips.ToPixelsY(point.y()));
  };
  // The image is made at the first drawing and filled with the window's colour, so the parts
  // without lines do not stand out.
  if (image_.isNull()) {
    image_ = QImage(window_.size(), QImage::Format_RGB32);
    image_.fill(BackColor());
  }
  QPainter painter(&image_);
  painter.setPen(colour);
  painter.drawLine(pixel(from), pixel(to));
  update();
}

bool LineCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Resize) setGeometry(window_.rect());
  // False lets the window handle its own event as usual.
  return false;
}

void LineCanvas::paintEvent(QPaintEvent* /*event*/) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), image_);
}

void K5Line::InitK5Line(float x, float y, LineTarget& target, bool vertical, bool dark,
                        float length) {
  target_ = &target;
  // Clear has to run before the new values are stored, because it finds the old lines by the
  // fields.
  Clear();
  x_ = x;
  y_ = y;
  length_ = length;
  dark_ = dark;
  vertical_ = vertical;
  Refresh();
}

void K5Line::Refresh() { Draw(QColor(kSeparatorGrey), QColor(kSeparatorWhite)); }

void K5Line::Clear() {
  if (target_ == nullptr) return;
  const QColor back = target_->BackColor();
  Draw(back, back);
}

void K5Line::ComputeDrawLength() {
  if (length_ != 0) {
    drawLength_ = length_;
  } else if (vertical_) {
    drawLength_ = target_->Height() - 2 * y_ - 350;
  } else {
    // With a target 9000 wide and x at 60, the length is 9000 - 120 - 100 = 8780.
    drawLength_ = target_->Width() - 2 * x_ - 100;
  }
}

// Drawing and erasing differ only in the colours passed. The light line is drawn in either case,
// the dark one only when dark_ is set.
void K5Line::Draw(QColor darkColour, QColor lightColour) {
  if (target_ == nullptr) return;
  ComputeDrawLength();
  if (vertical_) {
    if (dark_) target_->DrawLine({x_, y_}, {x_, y_ + drawLength_}, darkColour);
    target_->DrawLine({x_ + kLightOffset, y_}, {x_ + kLightOffset, y_ + drawLength_}, lightColour);
  } else {
    if (dark_) target_->DrawLine({x_, y_}, {x_ + drawLength_, y_}, darkColour);
    target_->DrawLine({x_, y_ + kLightOffset}, {x_ + drawLength_, y_ + kLightOffset}, lightColour);
  }
}

}  // namespace k5
