/*
 * Checks the number box as an input field: which characters it takes, its largest value, its
 * fill-in when empty, its check on leaving and its arrow keys. Two boxes stand in one shown
 * window, and the tests send key events, paste from the clipboard or move the focus from one to
 * the other. Focus changes need the event loop to run, so each is followed by processEvents before
 * its result is read.
 */
#include "options/number_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

namespace k5 {
namespace {

// Two boxes in a shown window, so that the focus can move between them.
class NumberBoxTest : public ::testing::Test {
 protected:
  NumberBoxTest() {
    // Adding the boxes to the layout makes the window their parent, so it deletes them and the
    // fixture must not.
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
  }

  // Each character goes straight to the box as its own key press, so it is filtered one at a time,
  // and the box needs no focus. A '\b' in the text stands for the Backspace key and carries no
  // text.
  void Type(const QString& keys) {
    for (const QChar c : keys) {
      const int key = c == u'\b' ? Qt::Key_Backspace : c.unicode();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == u'\b' ? QString() : QString(c));
      QApplication::sendEvent(box, &press);
    }
  }
  void Paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    box->paste();
  }
  void Leave() {
    // The box takes the focus first so that it has one to lose. The events between the two steps
    // let the gain arrive before the loss.
    box->setFocus();
    QApplication::processEvents();
    other->setFocus();
    QApplication::processEvents();
  }

  QWidget window;
  NumberBox* box = new NumberBox(9);
  NumberBox* other = new NumberBox(9);
};

// A case types first and pastes afterwards, so the pasted text meets what typing left in the box.
// An empty paste is skipped.
struct InputCase {
  const char* name;
  NumberBox::Characters characters;
  int64_t maximum;  // 0: none
  const char* typed;
  const char* pasted;
  const char* expected;
};

// Typing drops single characters, while a paste is taken whole or not at all. With a largest value
// of 2097151, typing 2097152 stops at 209715, because only the last digit would pass the limit.
TEST_F(NumberBoxTest, TakesOnlyItsCharactersTypedOrPasted) {
  const auto digits = NumberBox::Characters::kDigits;
  const auto weights = NumberBox::Characters::kDigitsAndDecimalPoints;
  const std::vector<InputCase> cases = {
      {"letters, signs and points are dropped", digits, 0, "1a-2.+3", "", "123"},
      {"backspace works", digits, 0, "12\b3", "", "13"},
      {"a paste with a letter is refused whole", digits, 0, "7", "12a", "7"},
      {"a paste of digits goes in", digits, 0, "7", "89", "789"},
      {"a negative paste is refused", digits, 0, "", "-5", ""},
      {"nine characters at most", digits, 0, "1234567890", "", "123456789"},
      {"a paste beyond the length is refused", digits, 0, "12345678", "12", "12345678"},
      {"weights take both points", weights, 0, "0.5,x", "", "0.5,"},
      {"a pasted negative weight is refused", weights, 0, "", "-0.5", ""},
      {"a number above the largest is refused", digits, 2097151, "2097152", "", "209715"},
      {"a paste above the largest is refused", digits, 2097151, "", "9999999", ""},
      {"the largest itself goes in", digits, 2097151, "", "2097151", "2097151"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new box for each case keeps the character set, largest value and text of the last one from
    // carrying over. Deleting a widget also takes it out of its layout.
    delete box;
    box = new NumberBox(9, c.characters);
    window.layout()->addWidget(box);
    if (c.maximum != 0) box->SetMaximum(c.maximum);
    Type(QString::fromLatin1(c.typed));
    if (*c.pasted) Paste(QString::fromLatin1(c.pasted));
    EXPECT_EQ(box->text().toStdString(), c.expected);
  }
}

// The fill-in replaces only an empty text, so a box holding 12 keeps it. Leaving, Enter and a
// direct call to ApplyFillIn are each tried from an empty box.
TEST_F(NumberBoxTest, AnEmptyBoxTakesItsFillInWhenLeftOrOnEnter) {
  box->SetFillIn("800");
  box->setText("");
  Leave();
  EXPECT_EQ(box->text(), "800");

  box->setFocus();
  box->setText("");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  EXPECT_EQ(box->text(), "800");
  // Enter goes on to the dialog's default button.
  EXPECT_FALSE(enter.isAccepted());

  box->setText("");
  box->ApplyFillIn();
  EXPECT_EQ(box->text(), "800");
  box->setText("12");
  box->ApplyFillIn();
  EXPECT_EQ(box->text(), "12");
}

// The signal for leaving is sent even when the check refuses 30 and the focus comes back, so the
// count is 1 after the refusal and 2 after 23 is let through.
TEST_F(NumberBoxTest, ARefusedBoxKeepsTheFocusAndStillReportsLeaving) {
  int left = 0;
  QObject::connect(box, &NumberBox::Left, [&left] { ++left; });
  box->SetLeaveCheck([](const QString& text) { return text.toInt() <= 23; });
  box->setText("30");
  Leave();
  EXPECT_TRUE(box->hasFocus());
  EXPECT_EQ(left, 1);
  box->setText("23");
  other->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(left, 2);
}

// A step that would pass a bound stops on it: 89900 + 200 would be 90100 and becomes 90000.
// Stepping down from an empty box gives 0, the lower bound.
TEST_F(NumberBoxTest, ArrowKeysStepWithinTheBounds) {
  box->SetUpDown(200, 0, 90000);
  box->setText("89900");
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(box, &up);
  EXPECT_EQ(box->text(), "90000");
  box->setText("");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(box, &down);
  EXPECT_EQ(box->text(), "0");
}

}  // namespace
}  // namespace k5
