#include "options/number_box.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <optional>
#include <utility>

#include "core/text/app_error.h"
#include "core/text/number_text.h"

namespace k5 {

// The validator judges every change, a paste as much as a key, so nothing but the allowed
// characters ever enters. The empty text is Intermediate: Qt then asks fixup for the fill-in
// when the box is left or Enter is pressed.
class NumberBox::Rules final : public QValidator {
 public:
  Rules(int maxLength, Characters characters, QObject* parent)
      : QValidator(parent), maxLength_(maxLength), characters_(characters) {}

  void SetMaximum(int64_t maximum) { maximum_ = maximum; }
  void SetFillIn(const QString& fillIn) { fillIn_ = fillIn; }

  State validate(QString& input, int& /*position*/) const override {
    if (input.isEmpty()) return Intermediate;
    if (maxLength_ > 0 && input.size() > maxLength_) return Invalid;
    for (const QChar c : input) {
      const bool allowed =
          (c >= u'0' && c <= u'9') ||
          (characters_ == Characters::kDigitsAndDecimalPoints && (c == u'.' || c == u','));
      if (!allowed) return Invalid;
    }
    if (maximum_ && characters_ == Characters::kDigits) {
      // Only digits got this far, so a failure means a number above the largest.
      if (!IsWholeNumberText(input.toStdString(), 0, *maximum_)) return Invalid;
    }
    return Acceptable;
  }

  void fixup(QString& input) const override {
    if (input.isEmpty()) input = fillIn_;
  }

 private:
  int maxLength_;
  Characters characters_;
  std::optional<int64_t> maximum_;
  QString fillIn_;
};

NumberBox::NumberBox(int maxLength, Characters characters, QWidget* parent)
    : QLineEdit(parent), rules_(new Rules(maxLength, characters, this)) {
  // The length lives in the validator, not in maxLength: a text the program sets (a stored
  // value) is shown whole, as it was stored.
  setValidator(rules_);
}

void NumberBox::SetMaximum(int64_t maximum) { rules_->SetMaximum(maximum); }

void NumberBox::SetFillIn(const QString& fillIn) { rules_->SetFillIn(fillIn); }

void NumberBox::ApplyFillIn() {
  QString value = text();
  rules_->fixup(value);
  if (value != text()) setText(value);
}

void NumberBox::SetUpDown(int step, int lower, int upper) {
  step_ = step;
  lower_ = lower;
  upper_ = upper;
  QAction* down = addAction(style()->standardIcon(QStyle::SP_ArrowDown), TrailingPosition);
  QAction* up = addAction(style()->standardIcon(QStyle::SP_ArrowUp), TrailingPosition);
  down->setObjectName(QStringLiteral("down"));
  up->setObjectName(QStringLiteral("up"));
  connect(up, &QAction::triggered, this, [this] { Step(1); });
  connect(down, &QAction::triggered, this, [this] { Step(-1); });
}

void NumberBox::SetLeaveCheck(std::function<bool(const QString&)> check) {
  leaveCheck_ = std::move(check);
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Another window coming up (a message box, a list's popup) is no leaving of the box.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
    return;
  }
  ApplyFillIn();
  if (leaveCheck_ && !leaveCheck_(text())) {
    QApplication::beep();
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
  }
  Q_EMIT Left();
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
  if (step_ != 0 && event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    Step(event->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void NumberBox::Step(int direction) {
  int64_t value = lower_;
  try {
    value = ParseWhole<int64_t>(text().toStdString());
  } catch (const AppError&) {
    // A box without a number starts from the lower bound.
  }
  value = std::clamp<int64_t>(value + static_cast<int64_t>(direction) * step_, lower_, upper_);
  setText(QString::number(value));
}

}  // namespace k5
