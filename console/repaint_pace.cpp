#include "console/repaint_pace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace k5 {

RepaintPace::RepaintPace(QWidget& window, std::chrono::milliseconds interval)
    : window_(window), sinceRepaint_(interval) {
  heldBack_.setSingleShot(true);
  connect(&heldBack_, &QTimer::timeout, this, &RepaintPace::RepaintHeldBack);
  window_.installEventFilter(this);
}

bool RepaintPace::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::UpdateRequest || repainting_) return false;
  const std::chrono::milliseconds waitLeft = sinceRepaint_.WaitLeft();
  if (waitLeft.count() == 0) {
    sinceRepaint_.Happened();
    return false;
  }
  // Qt asks for no further repaint of the window until this one is made, so the dirty
  // regions gather meanwhile and the held-back request paints them all.
  if (!heldBack_.isActive()) heldBack_.start(waitLeft);
  return true;
}

void RepaintPace::RepaintHeldBack() {
  sinceRepaint_.Happened();
  repainting_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window_, &request);
  repainting_ = false;
}

}  // namespace k5
