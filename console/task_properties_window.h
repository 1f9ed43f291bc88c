#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/task_properties.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTimeEdit;
class QTreeWidget;

namespace k5 {

class Clock;
class ConsoleView;
class QueueLists;

// What the properties window works on; each reference must outlive the window.
struct TaskPropertiesContext {
  QueueLists& lists;
  const Clock& clock;
  // Redrawn after OK has written.
  ConsoleView& view;
  SetTaskPriorityFn setTaskPriority;
};

// The modal window in which the operator looks at one task and changes its queue priority,
// CPU priority, dependency, scheduled time and repetition, with two pages that show the
// task's report and diagnostic files. It reads the task once, in PropKey, and writes only on
// OK. Open it as: construct, PropKey(key), exec().
class TaskPropertiesWindow final : public QDialog {
  Q_OBJECT

 public:
  TaskPropertiesWindow(TaskPropertiesContext context, QWidget* owner);

  // Loads the task's values into the controls and shows the general page.
  void PropKey(const std::string& key);
  // Shows the report file (true) or the diagnostic file (false) as it is at this moment.
  void ShowTaskReport(bool isReport);

 protected:
  // Escape does not close this window.
  void keyPressEvent(QKeyEvent* event) override;
  // A number box left empty is filled with "0".
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The length and digit rules of a box, for what the operator types or pastes.
  class InputLimit;

  struct ChangeFlags {
    bool dirty = false;
    bool scheduleDirty = false;
    bool queuePriorityDirty = false;
  };

  void BuildControls();
  void LoadStep();
  // Box widths for their character limits; the window no smaller than designed.
  void FitSize();
  void ConnectChanges();
  void LoadRepeat(std::string_view repeat);
  void LoadCpu(const std::string& cpu);
  void SetPickers(DateTime at);

  void Toolbar1_ButtonClick(std::string_view key);
  void Command2_Click();
  void Command3_Click();
  void MarkChanged(bool schedule);
  TaskPropertyEdits CollectEdits() const;

  TaskPropertiesContext context_;
  std::string taskKey_;
  uint8_t loadedCpu_ = 0;
  QString loadedDependency_;
  ChangeFlags changes_;

  QWidget* picture2_ = nullptr;
  QPlainTextEdit* richTextBox1_ = nullptr;
  QLineEdit* v4QPrio_ = nullptr;
  QComboBox* imageCombo1_ = nullptr;
  QLineEdit* v4Dep_ = nullptr;
  QTimeEdit* dtPicker1_ = nullptr;
  QDateEdit* dtPicker2_ = nullptr;
  QLineEdit* text12_ = nullptr;
  QLineEdit* text13_ = nullptr;
  QLineEdit* text14_ = nullptr;
  QComboBox* imageCombo3_ = nullptr;
  QListWidget* listView3_ = nullptr;
  QTreeWidget* listView2_ = nullptr;
  InputLimit* qPrioLimit_ = nullptr;
  InputLimit* depLimit_ = nullptr;
  InputLimit* countLimit_ = nullptr;
  InputLimit* hoursLimit_ = nullptr;
  InputLimit* minutesLimit_ = nullptr;
};

}  // namespace k5
