/*
 * Runs a message box through a table of close modes and checks who answered it. Each case queues a
 * callback and then blocks in Ask; while the box is up, the callback records whether the timer is
 * armed and clicks for the operator if the case names a button. The answer and the flags are
 * compared once Ask has returned.
 */
#include "console/self_answering_question.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <optional>
#include <vector>

namespace k5 {
namespace {

using std::chrono::milliseconds;

struct Case {
  const char* name;
  // The table expects 2 and 3 to arm the timer, and 0 and 1 to leave it off and wait for a click.
  int unloadMode;
  QMessageBox::StandardButton defaultButton;
  // What the operator clicks as soon as the box shows; nothing when unset.
  std::optional<QMessageBox::StandardButton> operatorAnswer;
  milliseconds delay;
  bool armed;
  QMessageBox::StandardButton answer;
  bool timedOut;
};

class SelfAnsweringQuestionTest : public ::testing::TestWithParam<Case> {};

TEST_P(SelfAnsweringQuestionTest, AnswersOnlyASystemCloseAndOnlyWhenNobodyDid) {
  const Case& c = GetParam();
  QMessageBox box(QMessageBox::Question, "Keldroma Server - Tasks Still Running", "Close?",
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(c.defaultButton);
  SelfAnsweringQuestion question(box, c.unloadMode, c.delay);
  // Queued before the question's own timer starts, so it runs first once the box shows.
  std::optional<bool> armedWhileShown;
  QTimer::singleShot(0, [&] {
    armedWhileShown = question.IsArmed();
    // An unarmed case must name a button here, or nothing would end Ask and the test would hang.
    if (c.operatorAnswer) box.button(*c.operatorAnswer)->click();
  });
  EXPECT_EQ(question.Ask(), c.answer);
  // Stops the test if the callback never ran, because the next line dereferences the optional.
  ASSERT_TRUE(armedWhileShown.has_value());
  EXPECT_EQ(*armedWhileShown, c.armed);
  EXPECT_EQ(question.TimedOut(), c.timedOut);
  EXPECT_FALSE(question.IsArmed()) << "the timer never outlives the question";
}

// Far longer than the test takes, so the click comes before the armed timer can fire.
const auto kHour = milliseconds(3600 * 1000);

INSTANTIATE_TEST_SUITE_P(
    Closes, SelfAnsweringQuestionTest,
    ::testing::Values(Case{"SystemCloseUnanswered", 2, QMessageBox::Yes, std::nullopt,
                           milliseconds(0), true, QMessageBox::Yes, true},
                      Case{"TaskManagerUnanswered", 3, QMessageBox::Yes, std::nullopt,
                           milliseconds(0), true, QMessageBox::Yes, true},
                      Case{"TakesTheDefaultButton", 2, QMessageBox::No, std::nullopt,
                           milliseconds(0), true, QMessageBox::No, true},
                      Case{"AnsweredInTime", 2, QMessageBox::Yes, QMessageBox::No, kHour, true,
                           QMessageBox::No, false},
                      Case{"OperatorClose", 0, QMessageBox::Yes, QMessageBox::No, milliseconds(0),
                           false, QMessageBox::No, false},
                      Case{"ProgramClose", 1, QMessageBox::Yes, QMessageBox::Yes, milliseconds(0),
                           false, QMessageBox::Yes, false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace k5
