#pragma once

#include <QWidget>
#include <array>
#include <string>

namespace k5 {

class NumberBox;
class SettingsStore;

// The Misc page of the options dialog: run-folder pruning, the diagnostic interval, how long
// completed tasks stay, and the queue priorities of the task-file priority codes.
class MiscPage final : public QWidget {
  Q_OBJECT

 public:
  explicit MiscPage(QWidget* parent = nullptr);

  void Load(const SettingsStore& settings);
  // Every empty number box takes its fill-in.
  void ApplyFillIns();

  // JQP(0) to JQP(3): low, normal, high, immediate execution.
  std::string QueuePriorityText(int index) const;
  std::string FoldersPerTaskText() const;
  std::string StayHoursText() const;
  std::string StayMinutesText() const;
  // The seconds in the box read as a whole number, times 1000; raises an AppError when the
  // box holds no number.
  std::string DiagnosticIntervalMilliseconds() const;

 private:
  NumberBox* foldersPerTask_;                  // Misc(0)
  NumberBox* diagnostic_;                      // Text2 with UpDown2, seconds
  NumberBox* stayHours_;                       // Misc(1)
  NumberBox* stayMinutes_;                     // Misc(2)
  std::array<NumberBox*, 4> queuePriorities_;  // JQP(0) to JQP(3)
};

}  // namespace k5
