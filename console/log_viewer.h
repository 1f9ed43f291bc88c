#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace k5 {

class Clock;

// The server log viewer: shows the log file as it was at the last reload and can empty it.
// Enter closes it; Escape does not.
class LogViewer final : public QDialog {
 public:
  LogViewer(std::string logPath, const Clock& clock, QWidget* owner = nullptr);

  // Reload: the file as plain text, or what kept it from being shown.
  void Command2_Click();
  // Clear: rewrites the log as one "LOG CLEARED AT: " line.
  void Command1_Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string logPath_;
  const Clock& clock_;
  QPlainTextEdit* RichTextBox1_;
};

}  // namespace k5
