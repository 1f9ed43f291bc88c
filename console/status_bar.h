#pragma once

#include <QObject>
#include <QTimer>
#include <array>

class QLabel;
class QStatusBar;

namespace k5 {

class Twips;

// The six panels of the main window's status bar: the task counts, the queue state and the
// time and date, which the panels keep up to date themselves.
class StatusBarPanels final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPanelCount = 6;

  struct Counts {
    int allTasks = 0;      // rows of the task store
    int visibleTasks = 0;  // rows of the task list
    int taskSteps = 0;     // rows of the step list
    bool queueRunning = false;
  };

  // Adds the panels to the bar; each is at least 1440 twips wide.
  StatusBarPanels(QStatusBar& bar, const Twips& twips);

  // RefBar: writes panels 1 to 4.
  void RefBar(const Counts& counts);
  // The text of a panel, 1 to 6.
  QString PanelText(int panel) const;

 private:
  void ShowClock();

  std::array<QLabel*, kPanelCount> panels_{};
  QTimer clock_;
};

}  // namespace k5
