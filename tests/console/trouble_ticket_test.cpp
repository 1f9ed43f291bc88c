/*
 * Tests the support form that gathers answers, checks them and builds a trouble ticket for the
 * clipboard or a file. Most tests fill the controls by object name, press a button and read the
 * messages that a fake console view collected. The finished tickets are compared byte for byte
 * with fixture files. The rest checks the limits on typed input, the drawn lines of the form, and
 * which keys may close it.
 */
#include "console/trouble_ticket.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <vector>

#include "console/twips.h"
#include "core/console_view.h"
#include "core/startup/settings_keys.h"
#include "tests/support/controls_fit.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

constexpr const char* kEmailMessage =
    "Please enter your e-mail where do you want to recive our reply.";
constexpr const char* kCountMessage = "You have to enter at least one server or workstation.";
constexpr const char* kSystemMessage = "You have to enter at least one operating system.";
constexpr const char* kProblemMessage = "Please describe your problem.";
// Has an inner line break, so the golden tickets also cover how a problem of several lines is
// written.
constexpr const char* kProblem = "The nightly task stops at step 2.\nIt then waits for ever.";

void Type(QWidget& widget, const QString& text) {
  for (const QChar c : text) {
    // A backspace in the text stands for the Backspace key, so one string can hold both typing and
    // corrections. Only presses are sent; releases are left out.
    const int key = c == QLatin1Char('\b') ? int{Qt::Key_Backspace} : c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &press);
  }
}

void Press(QWidget& widget, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

// Owns the form and everything it is given. The lookups below dereference what they find, so a
// name or index has to exist on the form.
class TroubleTicketTest : public ::testing::Test {
 protected:
  QLineEdit& Line(const char* name) { return *form_.findChild<QLineEdit*>(name); }
  // Boxes 0 and 1 count servers, 2 and 3 workstations. The brackets are part of the object name.
  QLineEdit& Count(int index) {
    return *form_.findChild<QLineEdit*>(QStringLiteral("Text2(%1)").arg(index));
  }
  // Group 1 holds the five server systems, group 2 the six workstation systems.
  QCheckBox& Check(int group, int index) {
    return *form_.findChild<QCheckBox*>(QStringLiteral("Check%1(%2)").arg(group).arg(index));
  }
  QPlainTextEdit& Box(const char* name) { return *form_.findChild<QPlainTextEdit*>(name); }
  QPushButton& Button(const char* name) { return *form_.findChild<QPushButton*>(name); }

  // The answers of the golden ticket: workstations only, XP, Me and Other ticked.
  void FillGoldenAnswers() {
    Line("Text1").setText("ann@example.org");
    Count(2).setText("3");
    // Padded with zeros on purpose, so the golden files also fix how such a count appears. The two
    // server counts keep the 0 they start with.
    Count(3).setText("0010");
    for (const int index : {1, 3, 5}) Check(2, index).setChecked(true);
    Box("Text3").setPlainText(kProblem);
  }

  test::TempHome home_;
  test::MemorySettingsStore settings_;
  test::FakeConsoleView messages_;
  std::string lastFolder_;
  // Built from the three members above it, so it must stay below them; it is then also destroyed
  // before them.
  TroubleTicketForm form_{settings_, messages_, lastFolder_};
};

TEST_F(TroubleTicketTest, ChecksTheAnswersInOrder) {
  // One set of answers with the outcome expected. In the cases that fail, the message and the name
  // of the focused control show which check stopped the ticket.
  struct Case {
    const char* name;
    std::string email;
    std::array<const char*, 4> counts;
    std::vector<int> serverTicks;
    std::vector<int> workstationTicks;
    std::string problem;
    std::string message;  // "" when the ticket is built
    std::string focus;
  };
  // Exactly twenty characters, the shortest problem text that passes. One less, cut by substr, is
  // refused.
  const std::string twenty = "twenty characters ok";
  // Failing cases leave the other answers good, so that only the check in question can object.
  // "a@" fails on length and ann.example on the missing @, while "a@b" passes. "eighteen
  // character" is 18 long, and its line break counts as two, which makes 20.
  const std::vector<Case> cases = {
      {"address too short", "a@", {"1", "0", "0", "0"}, {0}, {}, twenty, kEmailMessage, "Text1"},
      {"address without at",
       "ann.example",
       {"1", "0", "0", "0"},
       {0},
       {},
       twenty,
       kEmailMessage,
       "Text1"},
      {"shortest address", "a@b", {"1", "0", "0", "0"}, {0}, {}, twenty, "", ""},
      {"no computers", "a@b", {"0", "0", "0", "0"}, {0}, {0}, twenty, kCountMessage, "Text2(2)"},
      {"zero padded",
       "a@b",
       {"0000", "00", "0", "000"},
       {0},
       {0},
       twenty,
       kCountMessage,
       "Text2(2)"},
      {"planned server needs a system",
       "a@b",
       {"0", "2", "0", "0"},
       {},
       {0},
       twenty,
       kSystemMessage,
       "Check1(0)"},
      {"workstation needs a system",
       "a@b",
       {"1", "0", "3", "0"},
       {4},
       {},
       twenty,
       kSystemMessage,
       "Check2(0)"},
      {"workstations alone need no server system",
       "a@b",
       {"0", "0", "3", "0"},
       {},
       {1},
       twenty,
       "",
       ""},
      {"problem of 19",
       "a@b",
       {"1", "0", "0", "0"},
       {0},
       {},
       twenty.substr(0, 19),
       kProblemMessage,
       "Text3"},
      {"line break counts as two",
       "a@b",
       {"1", "0", "0", "0"},
       {0},
       {},
       "eighteen character\n",
       "",
       ""},
  };
  for (const Case& c : cases) {
    // A fresh form for each case, so ticks and focus do not carry over. The message list is shared
    // by all of them and has to be cleared by hand.
    TroubleTicketForm form(settings_, messages_, lastFolder_);
    messages_.messages.clear();
    form.findChild<QLineEdit*>("Text1")->setText(QString::fromStdString(c.email));
    for (int i = 0; i < 4; ++i) {
      form.findChild<QLineEdit*>(QStringLiteral("Text2(%1)").arg(i))->setText(c.counts[i]);
    }
    for (const int i : c.serverTicks) {
      form.findChild<QCheckBox*>(QStringLiteral("Check1(%1)").arg(i))->setChecked(true);
    }
    for (const int i : c.workstationTicks) {
      form.findChild<QCheckBox*>(QStringLiteral("Check2(%1)").arg(i))->setChecked(true);
    }
    form.findChild<QPlainTextEdit*>("Text3")->setPlainText(QString::fromStdString(c.problem));
    const std::string ticket = form.BuildTroubleTicket();
    // For a good set of answers the ticket itself is not compared here, just that there is one and
    // that no message came up.
    if (c.message.empty()) {
      EXPECT_FALSE(ticket.empty()) << c.name;
      EXPECT_TRUE(messages_.messages.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(ticket, "") << c.name;
    ASSERT_EQ(messages_.messages.size(), 1u) << c.name;
    EXPECT_EQ(messages_.messages[0].text, c.message) << c.name;
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::kExclamation) << c.name;
    // focusWidget gives the child that last asked for the focus, even though this form is never
    // shown.
    ASSERT_NE(form.focusWidget(), nullptr) << c.name;
    EXPECT_EQ(form.focusWidget()->objectName().toStdString(), c.focus) << c.name;
  }
}

TEST_F(TroubleTicketTest, ACountThatIsNoNumberIsAnError) {
  for (const char* count : {"", "x"}) {
    messages_.messages.clear();
    FillGoldenAnswers();
    // setText gets past both the digit filter and the zero filled in on leaving the box, so the
    // build meets a count it cannot convert. That ends in the general error text with no icon,
    // unlike the exclamation messages of the answer checks.
    Count(0).setText(count);
    EXPECT_EQ(form_.BuildTroubleTicket(), "");
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text,
              "There was an error creating Trouble Ticket.\n\nType mismatch");
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::kNone);
  }
}

TEST_F(TroubleTicketTest, ClipboardGetsTheTicketWithoutAFinalLineBreak) {
  FillGoldenAnswers();
  form_.findChild<QPushButton*>("Command1")->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            test::ReadFileBytes(test::FixturePath("ticket/clipboard.txt")));
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_EQ(messages_.messages[0].text,
            "Your Trouble Ticket has been sent to clipboard.\n\nPlease do not change it and "
            "leave it as it is.\n\nPaste it to your e-mail message and send it to "
            "support@brennmor.example.\nThe destination e-mail address is also in the first "
            "line of Trouble Ticket.");
  EXPECT_EQ(messages_.messages[0].icon, MessageIcon::kInformation);
  // After copying, the focus moves to the button that closes the form.
  EXPECT_EQ(form_.focusWidget(), &Button("Command2"));
  EXPECT_EQ(Box("Text3").toPlainText(), kProblem) << "building changes no field";
}

TEST_F(TroubleTicketTest, TheSupportAddressIsASetting) {
  // Set before the form is built, so the test holds whether the address is read at construction or
  // with each ticket.
  settings_.Set(setting::kSupportAddress.section, setting::kSupportAddress.name, "desk@corp");
  TroubleTicketForm form(settings_, messages_, lastFolder_);
  form.findChild<QLineEdit*>("Text1")->setText("a@b");
  form.findChild<QLineEdit*>("Text2(0)")->setText("1");
  form.findChild<QCheckBox*>("Check1(1)")->setChecked(true);
  form.findChild<QPlainTextEdit*>("Text3")->setPlainText("twenty characters ok");
  // rfind with position 0 can match only at the start, so this asks whether the ticket begins with
  // the address and a CR LF.
  EXPECT_EQ(form.BuildTroubleTicket().rfind("desk@corp\r\n", 0), 0u);
}

// Acts on the file dialog once it runs modally.
void WhenFileDialogOpens(std::function<void(QFileDialog&)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // ASSERT leaves the lambda only, so without a dialog the action is skipped and the test goes
    // on with the failure recorded.
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
}

TEST_F(TroubleTicketTest, FileGetsTheTicketWithAFinalLineBreak) {
  FillGoldenAnswers();
  const std::string path = home_.root() + "/ticket";
  // The file already exists, so saving must replace its whole content; anything left over would
  // break the byte comparison below.
  test::WriteFileBytes(path, "an older ticket that is longer than the new one, to be replaced");
  QString title;
  WhenFileDialogOpens([&](QFileDialog& dialog) {
    // Read while the dialog runs and kept in a local for the check after the click.
    title = dialog.windowTitle();
    dialog.selectFile(QString::fromStdString(path));
    // accept is protected in QFileDialog but public in QDialog. The call through the base is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();
  });
  Button("Command3").click();
  EXPECT_EQ(title, "Please select file name for your Trouble Ticket file");
  EXPECT_EQ(test::ReadFileBytes(path), test::ReadFileBytes(test::FixturePath("ticket/file.txt")));
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_EQ(messages_.messages[0].text,
            "Your Trouble Ticket has been copied to file: " + path +
                ".\n\nPlease do not change it and leave it as it is.\n\nAttach it to your "
                "e-mail message and send it to support@brennmor.example.\nThe destination "
                "e-mail address is also in the first line of Trouble Ticket.");
  EXPECT_EQ(messages_.messages[0].icon, MessageIcon::kInformation);
  // The folder is the program's for the next dialog; the settings never see it.
  EXPECT_EQ(lastFolder_, home_.root());
  EXPECT_EQ(settings_.writeCount(), 0);
}

TEST_F(TroubleTicketTest, CancelledOrFailedFileSaysWhatHappened) {
  FillGoldenAnswers();
  // Rejecting the dialog must end the save silently, with no message about a file.
  WhenFileDialogOpens([](QFileDialog& dialog) { dialog.reject(); });
  Button("Command3").click();
  EXPECT_TRUE(messages_.messages.empty()) << "a cancel is not a failure";

  // The name is free when the dialog takes it and a folder when the ticket is written.
  const std::string path = home_.root() + "/ticket.txt";
  WhenFileDialogOpens([&](QFileDialog& dialog) {
    dialog.selectFile(QString::fromStdString(path));
    // accept only ends the dialog's loop, which returns to the form once this action is finished.
    // The folder made on the next line is therefore in place before the form starts to write.
    static_cast<QDialog&>(dialog).accept();
    std::filesystem::create_directory(path);
    // A file inside keeps the folder from being empty, so it cannot be removed as an empty folder
    // could. The last check proves that the failed save left it alone.
    test::WriteFileBytes(path + "/kept", "x");
  });
  Button("Command3").click();
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_EQ(messages_.messages[0].text,
            "Cannot write your Trouble Ticket to file: " + path + "!\n\nIs a directory");
  EXPECT_EQ(messages_.messages[0].icon, MessageIcon::kNone);
  EXPECT_EQ(test::ReadFileBytes(path + "/kept"), "x");
}

TEST_F(TroubleTicketTest, CountBoxesTakeDigitsOnlyAndNeverStayEmpty) {
  QLineEdit& box = Count(1);
  EXPECT_EQ(box.text(), "0");
  EXPECT_EQ(box.alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  box.clear();
  // Step by step: 1 is taken, a and - are refused, 2 gives 12, the blank is refused, Backspace
  // leaves 1, and 345 makes 1345.
  Type(box, "1a-2 \b345");
  EXPECT_EQ(box.text(), "1345") << "letters refused, Backspace kept, four digits at most";

  // A click anywhere in the box selects the whole number, so the next digit typed replaces it.
  // Press and release are both sent, as the selection must still be there after the button is let
  // go.
  const QPointF inside(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, inside, box.mapToGlobal(inside), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, box.mapToGlobal(inside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&box, &press);
  QApplication::sendEvent(&box, &release);
  EXPECT_EQ(box.selectedText(), "1345");

  box.clear();
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&box, &leave);
  EXPECT_EQ(box.text(), "0");
}

TEST_F(TroubleTicketTest, TypedInputIsLimitedLoadedTextIsNot) {
  QLineEdit& email = Line("Text1");
  // One short of the limit: x is taken as character 500, y and z are refused.
  email.setText(QString(499, 'e'));
  Type(email, "xyz");
  EXPECT_EQ(email.text().size(), 500);

  QPlainTextEdit& problem = Box("Text3");
  problem.setPlainText(QString(70000, 'p'));
  EXPECT_EQ(problem.toPlainText().size(), 70000) << "text put in stays whole";

  problem.setPlainText(QString(65533, 'p'));
  // setPlainText leaves the cursor at the start, so it is moved to type at the end. The characters
  // a and b bring 65533 up to 65535, and c finds no room.
  problem.moveCursor(QTextCursor::End);
  Type(problem, "ab");
  Type(problem, "c");
  EXPECT_EQ(problem.toPlainText().size(), 65535);
  Press(problem, Qt::Key_Return);
  EXPECT_FALSE(problem.toPlainText().contains('\n')) << "a line break is CR and LF, two";

  problem.setPlainText(QString(65530, 'p'));
  problem.moveCursor(QTextCursor::End);
  QApplication::clipboard()->setText("0123456789");
  // A paste that is too long is cut, not refused: five places are left under 65535, so 01234 goes
  // in and the other five digits are dropped.
  problem.paste();
  EXPECT_EQ(problem.toPlainText(), QString(65530, 'p') + "01234");
}

TEST_F(TroubleTicketTest, DrawsTheSeparatorsAcrossTheForm) {
  // grab paints the form into an image without showing it.
  const QImage image = form_.grab().toImage();
  const Twips twips = Twips::ForScreen(form_.screen());
  const auto colour = [&](double x, double y) {
    return image.pixelColor(twips.ToPixelsX(x), twips.ToPixelsY(y));
  };
  // The rule under the introduction, and the right edge of the grid at W - 300.
  const double w = twips.FromPixelsX(form_.frameGeometry().width());
  // A point in twips and the colour expected there.
  struct Case {
    double x;
    double y;
    QColor colour;
  };
  // Each line is a dark stroke with a white one 15 twips further on, which is one pixel at 96 dpi.
  // The first pair lies one below the other, the second side by side, so both a horizontal and a
  // vertical line are tested.
  for (const Case& c :
       {Case{4500, 1660, QColor(132, 132, 132)}, Case{4500, 1675, QColor(255, 255, 255)},
        Case{w - 300, 2850, QColor(132, 132, 132)}, Case{w - 285, 2850, QColor(255, 255, 255)}}) {
    EXPECT_EQ(colour(c.x, c.y), c.colour) << c.x << "," << c.y;
  }
}

TEST_F(TroubleTicketTest, EveryTextShowsWholeInTheProgramsFontAndTheGridLinesPassItsHeadings) {
  EXPECT_EQ(form_.font().pointSize(), 8);
  EXPECT_TRUE(test::ControlsFit(form_));
  // The grid's vertical lines, found in the row just below its top line, where only they are.
  const QImage image = form_.grab().toImage();
  const Twips twips = Twips::ForScreen(form_.screen());
  const int row = twips.ToPixelsY(2700);
  std::vector<int> lines;
  // Scans from left to right, so the list is sorted and its last entry is the grid's right edge.
  for (int x = 0; x < image.width(); ++x) {
    if (image.pixelColor(x, row) == QColor(132, 132, 132)) lines.push_back(x);
  }
  // Must stop the test here, since lines.back() below needs a list that is not empty. It also
  // shows that each line is one pixel wide, or a line would be counted twice.
  ASSERT_EQ(lines.size(), 5u);
  for (const char* heading : {"Label11", "Label8", "Label9", "Label10"}) {
    const QRect text = form_.findChild<QLabel*>(heading)->geometry();
    // No line may pass through the width of a heading; a heading may only lie between two lines.
    for (const int x : lines) {
      EXPECT_FALSE(x >= text.left() && x <= text.right())
          << heading << " runs over the line at " << x;
    }
  }
  // The check boxes stay inside the grid's right line.
  for (int index = 0; index < 5; ++index) {
    EXPECT_LT(Check(1, index).geometry().right(), lines.back()) << index;
  }
  for (int index = 0; index < 6; ++index) {
    EXPECT_LT(Check(2, index).geometry().right(), lines.back()) << index;
  }
}

TEST_F(TroubleTicketTest, NeitherEnterNorEscapeCloses) {
  EXPECT_EQ(form_.windowTitle(), "Keldroma Support");
  FillGoldenAnswers();
  // A marker: the answers are complete, so if Return set off the copy button, a ticket would
  // replace this text and a message would appear.
  QApplication::clipboard()->setText("before");
  form_.show();
  Press(form_, Qt::Key_Escape);
  EXPECT_TRUE(form_.isVisible());
  Line("Text1").setFocus();
  Press(Line("Text1"), Qt::Key_Return);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(QApplication::clipboard()->text(), "before") << "no button is the default";
  EXPECT_TRUE(messages_.messages.empty());

  Button("Command2").setFocus();
  Press(Button("Command2"), Qt::Key_Return);
  EXPECT_FALSE(form_.isVisible()) << "Enter presses the button that has the focus";
}

}  // namespace
}  // namespace k5
