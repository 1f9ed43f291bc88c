#pragma once

#include <QImage>
#include <QWidget>
#include <chrono>
#include <string_view>

class QLabel;

namespace k5 {

// The splash screen shown while the server loads: a white borderless window centred on the
// screen with the program's picture stretched over it, the version at the top right, two
// rules and the progress line between them.
class SplashScreen final : public QWidget {
  Q_OBJECT

 public:
  SplashScreen();

  // Shows the window and paints it before the load begins: the window manager maps it only
  // a moment after it is shown, and the load gives the event loop no turn. Waits at most
  // `limit` for the window to be mapped.
  void ShowPainted(std::chrono::milliseconds limit = std::chrono::seconds(2));
  // Writes the start-up progress line and paints it at once: the load runs before the event
  // loop, so nothing else would.
  void SetStatus(std::string_view text);
  QString Status() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QLabel* lblVersion;
  QLabel* LabStat;
};

}  // namespace k5
