#pragma once

#include <QElapsedTimer>
#include <chrono>

namespace k5 {

// The least interval between two happenings of something (a repaint, an insert) and the time
// since it last happened.
class PaceClock final {
 public:
  explicit PaceClock(std::chrono::milliseconds interval) : interval_(interval) {}

  std::chrono::milliseconds interval() const { return interval_; }
  // How long until it may happen again; zero when it never happened or the interval is over.
  std::chrono::milliseconds WaitLeft() const;
  void Happened() { since_.start(); }

 private:
  std::chrono::milliseconds interval_;
  QElapsedTimer since_;
};

}  // namespace k5
