/*
 * Turns the program's icons and UTF-8 texts into Qt's and shows them in two ways: messages and
 * questions block in exec() on a stack box, while a notice is a heap box that show() leaves open.
 */
#include "console/qt_message_boxes.h"

#include <QString>

namespace k5 {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kCritical:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kExclamation:
      return QMessageBox::Warning;
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageBoxes::ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) {
  QMessageBox box(ToQtIcon(icon), ToQString(title), ToQString(text), QMessageBox::Ok, parent_);
  box.exec();
}

void QtMessageBoxes::ShowNotice(std::string_view text, MessageIcon icon) {
  // While one notice is open, a further one is dropped and its text is not shown.
  if (notice_) return;
  notice_ = new QMessageBox(ToQtIcon(icon), ToQString(kAppTitle), ToQString(text), QMessageBox::Ok,
                            parent_);
  // Closing deletes the box, which empties the QPointer notice_ and so lets the next notice
  // through.
  notice_->setAttribute(Qt::WA_DeleteOnClose);
  // Shown and left: no event loop of its own, and no window waits for it.
  notice_->setWindowModality(Qt::NonModal);
  notice_->show();
}

bool QtMessageBoxes::AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                              bool defaultYes) {
  QMessageBox box(ToQtIcon(icon), ToQString(title), ToQString(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  // Any answer but Yes, Escape included, returns false, even when defaultYes made Yes the default
  // button.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace k5
