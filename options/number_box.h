#pragma once

#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <functional>

class QFocusEvent;
class QKeyEvent;

namespace k5 {

// A box for a number. It takes only digits (weights also "." and ","), up to its length and
// its largest value, whether the text is typed or pasted. Left empty, it takes its fill-in
// when the operator leaves it, presses Enter in it, or the dialog saves.
class NumberBox final : public QLineEdit {
  Q_OBJECT

 public:
  enum class Characters { kDigits, kDigitsAndDecimalPoints };

  // A length of 0 sets no limit.
  explicit NumberBox(int maxLength, Characters characters = Characters::kDigits,
                     QWidget* parent = nullptr);

  // A number above this is refused as it is typed or pasted.
  void SetMaximum(int64_t maximum);
  void SetFillIn(const QString& fillIn);
  // An empty box takes its fill-in now.
  void ApplyFillIn();
  // Up and down arrows in the box (and the arrow keys) change its number by the step within
  // the bounds, starting from the number in the box.
  void SetUpDown(int step, int lower, int upper);
  // Run when the operator leaves the box: a refused text sounds a beep and the focus goes
  // back to the box.
  void SetLeaveCheck(std::function<bool(const QString&)> check);

 Q_SIGNALS:
  // The operator left the box; the fill-in and the check have run.
  void Left();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Step(int direction);

  class Rules;
  Rules* rules_;
  std::function<bool(const QString&)> leaveCheck_;
  int step_ = 0;
  int lower_ = 0;
  int upper_ = 0;
};

}  // namespace k5
