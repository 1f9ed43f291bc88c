#include "console/repaint_pace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace k5 {

RepaintPace::RepaintPace(QWidget& window, std::chrono::milliseconds interval)
    : window_(window), interval_(interval) {
  heldBack_.setSingleShot(true);
  connect(&heldBack_, &QTimer::timeout, this, &RepaintPace::RepaintHeldBack);
  window_.installEventFilter(this);
}

bool RepaintPace::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::UpdateRequest || repainting_) return false;
  const auto sinceLast = std::chrono::milliseconds(sinceRepaint_.isValid() ? sinceRepaint_.elapsed()
                                                                           : interval_.count());
  if (sinceLast >= interval_) {
    sinceRepaint_.start();
    return false;
  }
  // Qt asks for no further repaint of the window until this one is made, so the dirty
  // regions gather meanwhile and the held-back request paints them all.
  if (!heldBack_.isActive()) heldBack_.start(interval_ - sinceLast);
  return true;
}

void RepaintPace::RepaintHeldBack() {
  sinceRepaint_.start();
  repainting_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window_, &request);
  repainting_ = false;
}

}  // namespace k5
