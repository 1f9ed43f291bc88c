#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

#include "console/pace_clock.h"

class QWidget;

namespace k5 {

// Holds a window's repaints to one per interval. A client that submits tasks one by one and
// waits for each answer changes the lists once per turn of the event loop, and every turn
// would repaint each visible cell: that costs more than the change itself. A repaint asked
// for within the interval after the last one is held back and made once the interval is over,
// so the last change is always painted. Exposures by the window manager are not held.
class RepaintPace final : public QObject {
 public:
  static constexpr std::chrono::milliseconds kInterval{50};

  // Paces `window`'s repaints from now until this object goes; `window` must outlive it.
  explicit RepaintPace(QWidget& window, std::chrono::milliseconds interval = kInterval);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RepaintHeldBack();

  QWidget& window_;
  PaceClock sinceRepaint_;
  QTimer heldBack_;
  // Set while the held-back repaint is being made, which the filter lets through.
  bool repainting_ = false;
};

}  // namespace k5
