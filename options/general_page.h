#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace k5 {

class NumberBox;
class SettingsStore;

// The General page of the options dialog: limits for steps, the step runner's search and its
// screen capture.
class GeneralPage final : public QWidget {
  Q_OBJECT

 public:
  // The step runner multiplies the search segment by 1024 into a 32-bit field.
  static constexpr int64_t kMaxSearchSegmentKB = 2'097'151;

  explicit GeneralPage(QWidget* parent = nullptr);

  // Shows the stored values; a value that fits no item leaves the list as it was.
  void Load(const SettingsStore& settings);
  // Every empty number box takes its fill-in.
  void ApplyFillIns();

  // The values to save. A list without a selected item, or a box that does not hold a whole
  // number where one is read, raises an AppError.
  std::string MaxTaskPriorityKey() const;
  std::string SearchBlockSizeText() const;
  std::string MaxRunningTasksText() const;
  std::string BufferHeightText() const;
  std::string BufferWidthText() const;
  std::string MaxSearchSegmentText() const;
  std::string MaxLineSizeText() const;
  std::string WindowModeDigit() const;
  bool CaptureScreenEnabled() const;
  std::string TimeDelayNumber() const;

 private:
  void UpdateTimeDelayEnabled();

  QSpinBox* maxRunningTasks_;   // Text1 with its up-down
  QComboBox* windowMode_;       // ImageCombo3
  QComboBox* maxPriority_;      // ImageCombo1
  NumberBox* bufferHeight_;     // Buffer(0)
  NumberBox* bufferWidth_;      // Buffer(1)
  QComboBox* searchBlockSize_;  // ImageCombo2
  NumberBox* searchSegment_;    // FS(1)
  NumberBox* lineSize_;         // FS(2)
  QCheckBox* captureScreen_;    // chkCaptureScreen
  QLabel* timeDelayLabel_;      // Label36
  NumberBox* timeDelay_;        // txtTimeDelay with UpDown3
};

}  // namespace k5
