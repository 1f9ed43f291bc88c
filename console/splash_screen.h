#pragma once

#include <QWidget>
#include <string_view>

class QLabel;

namespace k5 {

// The splash screen shown while the server loads.
class SplashScreen final : public QWidget {
  Q_OBJECT

 public:
  SplashScreen();

  // Writes the start-up progress line and paints it at once: the load runs before the event
  // loop, so nothing else would.
  void SetStatus(std::string_view text);
  QString Status() const;

 private:
  QLabel* LabStat;
};

}  // namespace k5
