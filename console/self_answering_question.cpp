/*
 * Puts a time limit on a modal message box: for an unload mode above 1, Ask arms a single-shot
 * timer before it blocks in exec, and a timeout clicks the default button, which ends exec as an
 * operator's click would.
 */
#include "console/self_answering_question.h"

#include <QPushButton>

namespace k5 {

SelfAnsweringQuestion::SelfAnsweringQuestion(QMessageBox& box, int unloadMode,
                                             std::chrono::milliseconds delay)
    : box_(box), unloadMode_(unloadMode) {
  timer_.setSingleShot(true);
  timer_.setInterval(delay);
  QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerWithDefault(); });
}

QMessageBox::StandardButton SelfAnsweringQuestion::Ask() {
  // Cleared per question, so a second Ask does not report the first one's timeout.
  timedOut_ = false;
  if (unloadMode_ > 1) timer_.start();
  box_.exec();
  if (!timedOut_) timer_.stop();
  return box_.standardButton(box_.clickedButton());
}

void SelfAnsweringQuestion::AnswerWithDefault() {
  timedOut_ = true;
  // The box may be gone already when the answer came at the same moment.
  if (!box_.isVisible()) return;
  if (QPushButton* answer = box_.defaultButton()) answer->click();
}

}  // namespace k5
