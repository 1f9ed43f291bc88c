#pragma once

#include <QMessageBox>
#include <QTimer>
#include <chrono>

namespace k5 {

// A question box that answers itself with its default button when nobody answers in time,
// so that a close from the system (session end, task manager) cannot be held up by it. The
// timer clicks the box's own default button; no keystroke goes to whatever window is in
// front.
class SelfAnsweringQuestion final {
 public:
  static constexpr std::chrono::milliseconds kDefaultDelay{3000};

  // unloadMode says who closes: 0 the operator, 1 the program, above 1 the system. Only the
  // system's close arms the timer; the others wait for an answer.
  SelfAnsweringQuestion(QMessageBox& box, int unloadMode,
                        std::chrono::milliseconds delay = kDefaultDelay);

  // Shows the box modally and returns the button clicked, by someone or by the timer. An
  // answer in time stops the timer.
  QMessageBox::StandardButton Ask();

  // The timer answered the last question.
  bool TimedOut() const { return timedOut_; }
  bool IsArmed() const { return timer_.isActive(); }

 private:
  void AnswerWithDefault();

  QMessageBox& box_;
  int unloadMode_;
  QTimer timer_;
  bool timedOut_ = false;
};

}  // namespace k5
