/*
 * Draws the console's images from vector shapes and hands them out by key. The constructor runs
 * one painter function per key through Draw, which prepares a transparent pixmap, a 16-unit grid
 * and the outline pen, and it stores the icons in two maps. Lookups only read these maps and
 * return references into them, which must not outlive the set. The shape helpers leave their brush
 * or pen set in the painter, so the order of calls within a glyph matters.
 */
#include "console/icon_set.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include "core/text/app_error.h"

namespace k5 {

namespace {

using Painter = void (*)(QPainter&);

constexpr QRgb kOutline = qRgb(60, 60, 60);
constexpr QRgb kPaper = qRgb(250, 250, 245);
constexpr QRgb kGreen = qRgb(40, 160, 60);
constexpr QRgb kRed = qRgb(200, 50, 40);
constexpr QRgb kBlue = qRgb(50, 100, 200);
constexpr QRgb kAmber = qRgb(230, 160, 30);
constexpr QRgb kFolder = qRgb(235, 200, 90);

QIcon Draw(int size, Painter paint) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined contents, so it is cleared before the first stroke.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Every glyph is drawn on a 16-unit grid and scaled to the image size.
  painter.scale(size / 16.0, size / 16.0);
  // The pen width is in grid units too: 1 pixel on a 16-pixel image, 1.25 on a 20-pixel one.
  painter.setPen(QPen(QColor(kOutline), 1.0));
  paint(painter);
  // Painting ends before the icon takes its copy, so that the pixmap is not shared while a painter
  // is still open on it.
  painter.end();
  return QIcon(pixmap);
}

void Sheet(QPainter& p, qreal x, qreal y) {
  p.setBrush(QColor(kPaper));
  p.drawRect(QRectF(x, y, 8, 10));
  p.drawLine(QPointF(x + 2, y + 3), QPointF(x + 6, y + 3));
  p.drawLine(QPointF(x + 2, y + 5), QPointF(x + 6, y + 5));
  p.drawLine(QPointF(x + 2, y + 7), QPointF(x + 5, y + 7));
}

void Disc(QPainter& p, const QColor& colour) {
  p.setBrush(colour);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

// The tip lies 0.85 of the size to the right, halfway down: left 4, top 2 and size 12 give the
// corners (4, 2), (14.2, 8) and (4, 14).
void Triangle(QPainter& p, qreal left, qreal top, qreal size, const QColor& colour) {
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({QPointF(left, top), QPointF(left + size * 0.85, top + size / 2),
                           QPointF(left, top + size)}));
}

void Tick(QPainter& p, const QColor& colour, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 4.5)}));
}

void Arrow(QPainter& p, bool right) {
  p.setBrush(QColor(kBlue));
  const qreal s = right ? 1 : -1;
  // The points describe the right arrow; for the left one x is mirrored about the grid's centre,
  // so the tip at 14 moves to 2.
  const auto at = [s](qreal x, qreal y) { return QPointF(8 + s * (x - 8), y); };
  p.drawPolygon(
      QPolygonF({at(2, 6), at(8, 6), at(8, 2.5), at(14, 8), at(8, 13.5), at(8, 10), at(2, 10)}));
}

void Stack(QPainter& p) {
  p.setBrush(QColor(kPaper));
  // Counting down draws the rear sheet first, at (3, 7), and the front one last, at (1, 9), so
  // that each covers part of the one behind it.
  for (int i = 2; i >= 0; --i) p.drawRect(QRectF(1 + i, 9 - i, 9, 5));
}

void DrawDomain(QPainter& p) {
  Disc(p, QColor(kBlue).lighter(150));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(5, 1.5, 6, 13));
  p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
}

void DrawJobsss(QPainter& p) {
  Sheet(p, 1, 1);
  Sheet(p, 4, 3);
  Sheet(p, 7, 5);
}

void DrawJob(QPainter& p) { Sheet(p, 4, 3); }

void DrawUser(QPainter& p) {
  p.setBrush(QColor(kAmber));
  p.drawEllipse(QRectF(5, 1.5, 6, 6));
  QPainterPath body;
  body.moveTo(2, 15);
  body.cubicTo(2, 8, 14, 8, 14, 15);
  body.closeSubpath();
  p.setBrush(QColor(kBlue));
  p.drawPath(body);
}

void DrawRunning(QPainter& p) {
  Disc(p, kGreen);
  // Without this the triangle would get the dark outline that the disc was drawn with.
  p.setPen(Qt::NoPen);
  Triangle(p, 6, 4.5, 7, Qt::white);
}

void DrawReady(QPainter& p) {
  Disc(p, kBlue);
  Tick(p, Qt::white, 2.0);
}

void DrawWaiting(QPainter& p) {
  Disc(p, kAmber);
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  // Two strokes from the centre make the hands of a clock.
  p.drawLine(QPointF(8, 8), QPointF(8, 4));
  p.drawLine(QPointF(8, 8), QPointF(11, 10));
}

void DrawComplete(QPainter& p) { Tick(p, kGreen, 2.5); }

void DrawJobs(QPainter& p) {
  p.setBrush(QColor(kFolder));
  p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(6, 3), QPointF(7.5, 5), QPointF(15, 5),
                           QPointF(15, 14), QPointF(1, 14)}));
  p.drawLine(QPointF(1, 6.5), QPointF(15, 6.5));
}

void DrawRun(QPainter& p) { Triangle(p, 4, 2, 12, kGreen); }

void DrawHold(QPainter& p) {
  p.setBrush(QColor(kAmber));
  p.drawRect(QRectF(3.5, 2.5, 3.5, 11));
  p.drawRect(QRectF(9, 2.5, 3.5, 11));
}

void DrawStop(QPainter& p) {
  p.setBrush(QColor(kRed));
  p.drawRect(QRectF(3, 3, 10, 10));
}

void DrawPrev(QPainter& p) { Arrow(p, false); }

void DrawNext(QPainter& p) { Arrow(p, true); }

void DrawProp(QPainter& p) {
  Sheet(p, 2, 2);
  p.setBrush(QColor(kBlue));
  p.drawEllipse(QRectF(9, 9, 6, 6));
}

void DrawRef(QPainter& p) {
  p.setPen(QPen(QColor(kGreen), 2.0, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt takes angles in sixteenths of a degree, counted anticlockwise from three o'clock. The arc
  // starts at the top and runs 270 degrees round the left side to three o'clock, leaving the upper
  // right quarter open for the arrowhead.
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
  p.setPen(QPen(QColor(kOutline), 0.8));
  p.setBrush(QColor(kGreen));
  p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(12, 2.5), QPointF(8, 4.5)}));
}

void DrawRunQ(QPainter& p) {
  Stack(p);
  Triangle(p, 8, 1, 8, kGreen);
}

void DrawStopQ(QPainter& p) {
  Stack(p);
  p.setBrush(QColor(kRed));
  p.drawRect(QRectF(8.5, 1.5, 6.5, 6.5));
}

// The maps compare with std::less<>, so a string_view is looked up without building a string.
const QIcon& Find(const std::map<std::string, QIcon, std::less<>>& icons, std::string_view key) {
  const auto found = icons.find(key);
  if (found == icons.end()) throw AppError::ElementNotFound();
  return found->second;
}

}  // namespace

// Painters and keys are matched by position, so a new key needs its painter at the same place. A
// surplus painter does not compile, but a forgotten one leaves a null function pointer at the end
// of the array, which Draw would then call.
IconSet::IconSet() {
  constexpr std::array<Painter, kSelIconKeys.size()> kSelPainters = {
      DrawDomain, DrawJobsss,  DrawJob,      DrawUser, DrawRunning,
      DrawReady,  DrawWaiting, DrawComplete, DrawJobs};
  constexpr std::array<Painter, kToolbarIconKeys.size()> kToolbarPainters = {
      DrawRun, DrawHold, DrawStop, DrawPrev, DrawNext, DrawProp, DrawRef, DrawRunQ, DrawStopQ};
  for (size_t i = 0; i < kSelIconKeys.size(); ++i) {
    selIcons_.emplace(kSelIconKeys[i], Draw(16, kSelPainters[i]));
  }
  for (size_t i = 0; i < kToolbarIconKeys.size(); ++i) {
    toolbarIcons_.emplace(kToolbarIconKeys[i], Draw(20, kToolbarPainters[i]));
  }
}

const QIcon& IconSet::SelIcon(std::string_view key) const { return Find(selIcons_, key); }

const QIcon& IconSet::ToolbarIcon(std::string_view key) const { return Find(toolbarIcons_, key); }

}  // namespace k5
