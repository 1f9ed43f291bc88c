#pragma once

#include "core/console_view.h"

class QWidget;

namespace k5 {

// Message boxes and Yes/No questions shown with QMessageBox over an optional parent window.
class QtMessageBoxes final : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}

  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override;
  bool AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                bool defaultYes) override;

 private:
  QWidget* parent_;
};

}  // namespace k5
