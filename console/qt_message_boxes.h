#pragma once

#include <QMessageBox>
#include <QPointer>

#include "core/console_view.h"

class QWidget;

namespace k5 {

// Message boxes and Yes/No questions shown with QMessageBox over an optional parent window;
// a notice is a box of its own that nothing waits for.
class QtMessageBoxes final : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}

  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override;
  bool AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                bool defaultYes) override;
  void ShowNotice(std::string_view text, MessageIcon icon) override;

 private:
  QWidget* parent_;
  // The notice on the screen; empty once it is closed.
  QPointer<QMessageBox> notice_;
};

}  // namespace k5
