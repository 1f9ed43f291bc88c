/*
 * Fills a status bar with six labels and keeps them current by two routes: RefBar writes the
 * counts and the queue state into the first four when called, and a one-second timer rewrites the
 * time and date in the last two. The labels and this object are children of the bar and go with
 * it.
 */
#include "console/status_bar.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>

#include "console/twips.h"

namespace k5 {

namespace {

constexpr double kMinimumPanelTwips = 1440;
constexpr int kQueuePanel = 4;
// Often enough that the minute shown is never more than a second late.
constexpr int kClockIntervalMs = 1000;

}  // namespace

StatusBarPanels::StatusBarPanels(QStatusBar& bar, const Twips& twips) : QObject(&bar) {
  for (int index = 0; index < kPanelCount; ++index) {
    auto* panel = new QLabel(&bar);
    panel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(index + 1));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMinimumWidth(twips.ToPixelsX(kMinimumPanelTwips));
    // The queue panel takes the width the others leave.
    bar.addPermanentWidget(panel, index + 1 == kQueuePanel ? 1 : 0);
    panels_[static_cast<size_t>(index)] = panel;
  }
  // The timer first fires after a second, so the clock is filled here at once.
  ShowClock();
  connect(&clock_, &QTimer::timeout, this, &StatusBarPanels::ShowClock);
  clock_.start(kClockIntervalMs);
}

void StatusBarPanels::RefBar(const Counts& counts) {
  panels_[0]->setText(QStringLiteral("All Tasks: %1").arg(counts.allTasks));
  panels_[1]->setText(QStringLiteral("Visible Tasks: %1").arg(counts.visibleTasks));
  panels_[2]->setText(QStringLiteral("Task's Steps: %1").arg(counts.taskSteps));
  panels_[3]->setText(counts.queueRunning ? QStringLiteral("Queue: Running")
                                          : QStringLiteral("Queue: Stopped"));
}

QString StatusBarPanels::PanelText(int panel) const {
  // Panel 0 or 7 makes at() throw std::out_of_range; 0 - 1 turns into a huge size_t.
  return panels_.at(static_cast<size_t>(panel - 1))->text();
}

void StatusBarPanels::ShowClock() {
  // One reading serves both panels, so that time and date agree at midnight.
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale = QLocale::system();
  panels_[4]->setText(locale.toString(now.time(), QLocale::ShortFormat));
  panels_[5]->setText(locale.toString(now.date(), QLocale::ShortFormat));
}

}  // namespace k5
