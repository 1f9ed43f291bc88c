/*
 * Drives the task properties window through its real controls and compares the stored task before
 * and after. The fixture stores task T1, opens a window on it and finds controls by object name;
 * tests then type, click or switch pages and usually press OK. Store, clock and console come from
 * the queue fixture, so a test can also change the task behind an open window. CPU changes and
 * console refreshes are recorded, which lets tests check that an untouched or cancelled window
 * causes none.
 */
#include "console/task_properties_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/store/store_fields.h"
#include "tests/support/controls_fit.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

const std::string kBlankDays(31, ' ');
// Count 2, no month day, Monday only, every 1 hour 30 minutes, working days.
const std::string kRepeat = "0002" + kBlankDays + " X     " + "01" + "30" + "WD";

// sendEvent delivers at once and straight to the target, so the result can be checked on the next
// line without an event loop or real keyboard focus.
void SendKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

void Type(QLineEdit* box, const QString& text) {
  // Qt's key codes for letters equal the upper-case character codes, so the key is raised to upper
  // case while the text keeps the case as typed.
  for (const QChar c : text) SendKey(box, c.toUpper().unicode(), QString(c));
}

// Holds one stored task and at most one open window. Opening another replaces the window, but the
// store, the recorded priorities and the refresh count carry over within a test.
class TaskPropertiesWindowTest : public test::QueueFixture {
 protected:
  TaskPropertiesWindowTest() {
    AddTask("T1", "JOBA",
            {{field::kDependency, "JOBB"},
             {field::kQueuePriority, "000120"},
             {field::kCPU, "22"},
             {field::kSchTime, "2026-03-01 08:00:00"},
             {field::kRepeat, kRepeat},
             {field::kCurRepeat, "2026-03-02 08:00:00"},
             {field::kRF, home.root() + "/run"},
             {field::kJobReport, "Report JOBA"}});
    // The folder named in the run folder field must exist before the page tests can put report
    // files in it.
    std::filesystem::create_directories(home.root() + "/run");
  }

  // Replaces any earlier window, so pointers that Find returned before this call are dangling
  // afterwards. The key is set before the window is shown. The callback only records, which means
  // the stored CPU never changes here.
  TaskPropertiesWindow& Open(const std::string& key = "T1") {
    window_ = std::make_unique<TaskPropertiesWindow>(
        TaskPropertiesContext{lists, clock, console,
                              [this](const std::string& taskKey, int32_t priority) {
                                priorities.emplace_back(taskKey, priority);
                                return true;
                              }},
        nullptr);
    window_->PropKey(key);
    window_->show();
    return *window_;
  }

  // The control must match in both name and type. EXPECT is used since ASSERT cannot leave a
  // function that returns a value; a failed lookup reports the name and returns null.
  template <typename Control>
  Control* Find(const char* name) {
    auto* control = window_->findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  void PressOk() { Find<QPushButton>("Command2")->click(); }

  // Pages are picked by the data of the toolbar action, not by its visible text.
  void TriggerPage(const char* key) {
    for (QAction* action : Find<QToolBar>("Toolbar1")->actions()) {
      if (action->data().toString() == QString::fromLatin1(key)) action->trigger();
    }
  }

  std::string Field(std::string_view key) const { return lists.GFL(kTaskStore, "T1", key); }

  // Every field the window may write, to compare before and after.
  std::map<std::string_view, std::string> WritableFields() const {
    // A snapshot by value, so later writes to the store do not alter it. It reads T1 whatever task
    // the window shows.
    std::map<std::string_view, std::string> fields;
    for (const auto key : {field::kDependency, field::kQueuePriority, field::kCPU, field::kSchTime,
                           field::kRepeat, field::kCurRepeat}) {
      fields[key] = Field(key);
    }
    return fields;
  }

  std::vector<std::pair<std::string, int32_t>> priorities;
  // Declared last and so destroyed first, before the recorded priorities and the fixture objects
  // that the window was given.
  std::unique_ptr<TaskPropertiesWindow> window_;
};

TEST_F(TaskPropertiesWindowTest, EveryTextShowsWholeInTheProgramsFont) {
  TaskPropertiesWindow& window = Open();
  EXPECT_EQ(window.font().pointSize(), 8);
  EXPECT_TRUE(test::ControlsFit(window));
}

TEST_F(TaskPropertiesWindowTest, RepeatTextRoundTrip) {
  Open();
  EXPECT_EQ(window_->windowTitle(), "T1");
  // The count loses its zeros, 0002 to 2, while hours and minutes keep both digits as stored.
  EXPECT_EQ(Find<QLineEdit>("Text12")->text(), "2");
  EXPECT_EQ(Find<QLineEdit>("Text13")->text(), "01");
  EXPECT_EQ(Find<QLineEdit>("Text14")->text(), "30");
  EXPECT_EQ(Find<QComboBox>("ImageCombo3")->currentText(), "Working Day");
  auto* monthDays = Find<QTreeWidget>("ListView2");
  for (int day = 0; day < 31; ++day) {
    EXPECT_EQ(monthDays->topLevelItem(day)->checkState(0), Qt::Unchecked) << day;
  }
  auto* weekdays = Find<QListWidget>("ListView3");
  for (int weekday = 0; weekday < 7; ++weekday) {
    // The X stands second in the weekday block, so index 1, Monday, is the only one ticked.
    EXPECT_EQ(weekdays->item(weekday)->checkState() == Qt::Checked, weekday == 1) << weekday;
  }

  // One tick makes the schedule count as changed, so time, repetition and current repeat are
  // written together. The time comes back the same, which shows that the pickers kept it to the
  // second.
  monthDays->topLevelItem(14)->setCheckState(0, Qt::Checked);
  PressOk();

  std::string expected = kRepeat;
  expected[18] = 'X';  // character 19 stands for day 15
  EXPECT_EQ(Field(field::kRepeat), expected);
  EXPECT_EQ(Field(field::kSchTime), "2026-03-01 08:00:00");
  EXPECT_EQ(Field(field::kCurRepeat), "0");
  EXPECT_EQ(Field(field::kDependency), "JOBB");
  EXPECT_EQ(Field(field::kQueuePriority), "000120");
  EXPECT_TRUE(priorities.empty());
  EXPECT_EQ(console.refreshes, 1);
  EXPECT_EQ(window_->result(), QDialog::Accepted);
}

TEST_F(TaskPropertiesWindowTest, OnlyAnXTicksADay) {
  // 2 + 28 + 1 characters fill the 31 days. The "1" at day 2 and the one in the weekday block are
  // neither blank nor X and must read as unticked.
  const std::string days = "X1" + std::string(28, ' ') + "X";
  lists.WIN(kTaskStore, "T1", field::kRepeat, "0000" + days + "X  1  X" + "0000" + "SSH");
  Open();
  auto* monthDays = Find<QTreeWidget>("ListView2");
  auto* weekdays = Find<QListWidget>("ListView3");
  std::string ticked;
  for (int day = 0; day < 31; ++day) {
    ticked += monthDays->topLevelItem(day)->checkState(0) == Qt::Checked ? 'X' : ' ';
  }
  for (int weekday = 0; weekday < 7; ++weekday) {
    ticked += weekdays->item(weekday)->checkState() == Qt::Checked ? 'X' : ' ';
  }
  EXPECT_EQ(ticked, "X" + std::string(29, ' ') + "X" + "X     X");
  EXPECT_EQ(Find<QComboBox>("ImageCombo3")->currentText(), "Saturday, Sunday And Holidays");
  // Setting the time to now marks the schedule as changed. Without it OK would write nothing and
  // the stored text would keep its "1" marks; with it the text is rebuilt from the ticks and those
  // marks become blanks.
  Find<QPushButton>("Command3")->click();
  PressOk();
  EXPECT_EQ(Field(field::kRepeat), "0000" + ticked + "0000" + "SSH");
}

TEST_F(TaskPropertiesWindowTest, UnknownDayRuleReadsAsEveryDay) {
  const std::string head = "0000" + kBlankDays + std::string(7, ' ') + "0000";
  // An empty rule, an unknown one, and "wd", which shows that the match is case-sensitive. Each
  // falls back to Every Day.
  for (const std::string rule : {"", "XYZ", "wd"}) {
    lists.WIN(kTaskStore, "T1", field::kRepeat, head + rule);
    Open();
    EXPECT_EQ(Find<QComboBox>("ImageCombo3")->currentText(), "Every Day") << rule;
    // Needed again to make OK write the repetition, so that the fallback reaches the store as ED.
    Find<QPushButton>("Command3")->click();
    PressOk();
    EXPECT_EQ(Field(field::kRepeat), head + "ED") << rule;
  }
}

TEST_F(TaskPropertiesWindowTest, OkWithoutTouchingAnythingWritesNothingAndCloses) {
  lists.WIN(kTaskStore, "T1", field::kCPU, "99");  // a code that the list lacks
  // Taken after the unknown code 99 is stored: the list cannot show that code, and OK must still
  // not replace it with whatever item the list does show.
  const auto before = WritableFields();
  Open();
  PressOk();
  EXPECT_EQ(WritableFields(), before);
  EXPECT_TRUE(priorities.empty());
  EXPECT_EQ(console.refreshes, 0);
  EXPECT_EQ(window_->result(), QDialog::Accepted);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(TaskPropertiesWindowTest, DependencyAloneIsWrittenAlone) {
  const auto before = WritableFields();
  Open();
  // setText emits textChanged but not textEdited, so the window has to notice the change through a
  // signal that also fires for text set by code.
  Find<QLineEdit>("V4Dep")->setText("JOBC");
  PressOk();
  auto expected = before;
  expected[field::kDependency] = "JOBC";
  EXPECT_EQ(WritableFields(), expected);
  EXPECT_TRUE(priorities.empty());
}

// The awaited task finishes while the window is open: its release must not be undone.
TEST_F(TaskPropertiesWindowTest, CpuChangeLeavesAReleasedDependencyAlone) {
  // Keys pressed in the CPU list and the callback calls expected from them.
  struct Case {
    std::vector<int> keys;
    std::vector<std::pair<std::string, int32_t>> priorities;
  };
  // Down moves from the loaded 22 to 23 and is reported once. Down and then Up ends on 22 again,
  // which equals the loaded code, so no call is made.
  for (const Case& c :
       std::vector<Case>{{{Qt::Key_Down}, {{"T1", 23}}}, {{Qt::Key_Down, Qt::Key_Up}, {}}}) {
    lists.WIN(kTaskStore, "T1", field::kDependency, "JOBB");
    Open();
    EXPECT_EQ(Find<QComboBox>("ImageCombo1")->currentText(), "Normal 2");
    // The store changes after the window has loaded JOBB. The box still holds the old text, so
    // writing it back on OK would drop the $ mark.
    lists.WIN(kTaskStore, "T1", field::kDependency, "$JOBB");
    // Has to follow the write above, so that the snapshot holds $JOBB as the value to be kept.
    auto before = WritableFields();
    priorities.clear();
    for (const int key : c.keys) SendKey(Find<QComboBox>("ImageCombo1"), key);
    PressOk();
    EXPECT_EQ(priorities, c.priorities);
    EXPECT_EQ(WritableFields(), before);
  }
}

TEST_F(TaskPropertiesWindowTest, QueuePriorityShowsWithoutZerosAndIsWrittenWithSixDigits) {
  lists.WIN(kTaskStore, "T1", field::kQueuePriority, "000000");
  Open();
  auto* box = Find<QLineEdit>("V4QPrio");
  EXPECT_EQ(box->text(), "0");
  // With the text selected, the typed digit replaces the 0.
  box->selectAll();
  Type(box, "7");
  PressOk();
  EXPECT_EQ(Field(field::kQueuePriority), "000007");
  EXPECT_EQ(Field(field::kRepeat), kRepeat);
}

TEST_F(TaskPropertiesWindowTest, DatePickersTakeDatesFrom1601) {
  lists.WIN(kTaskStore, "T1", field::kSchTime, "1601-01-01 23:59:58");
  Open();
  auto* date = Find<QDateEdit>("DTPicker2");
  // Qt's own default minimum for a date edit is in 1752, so a stored 1601 date can be shown only
  // if the range is widened. The popup calendar is checked as well, since it has a range of its
  // own.
  EXPECT_EQ(date->minimumDate(), QDate(1601, 1, 1));
  EXPECT_EQ(date->maximumDate(), QDate(9999, 12, 31));
  EXPECT_EQ(date->calendarWidget()->minimumDate(), QDate(1601, 1, 1));
  EXPECT_EQ(date->date(), QDate(1601, 1, 1));
  EXPECT_EQ(Find<QTimeEdit>("DTPicker1")->time(), QTime(23, 59, 58));
  // Only the date picker changes; the time 23:59:58 comes from the other picker and must survive
  // when the two are joined.
  date->setDate(QDate(1601, 2, 28));
  PressOk();
  EXPECT_EQ(Field(field::kSchTime), "1601-02-28 23:59:58");
  EXPECT_EQ(Field(field::kCurRepeat), "0");
}

TEST_F(TaskPropertiesWindowTest, NowSetsThePickersToThePresentMoment) {
  // The fixture's clock stands still, so the moment written can be compared to the second.
  clock.now = DateTime::FromCivil(2027, 7, 4, 6, 5, 4);
  Open();
  Find<QPushButton>("Command3")->click();
  EXPECT_EQ(Find<QDateEdit>("DTPicker2")->date(), QDate(2027, 7, 4));
  PressOk();
  EXPECT_EQ(Field(field::kSchTime), "2027-07-04 06:05:04");
  // The repetition is written along with the new time, but from untouched controls, so it must
  // come out exactly as it was loaded.
  EXPECT_EQ(Field(field::kRepeat), kRepeat);
}

TEST_F(TaskPropertiesWindowTest, LoadedTextsAreShownWholeAndOnlyShortened) {
  // Nine characters, one more than typing allows in this box. The loaded text must not be cut, yet
  // nothing can be added until it is shorter than the limit.
  lists.WIN(kTaskStore, "T1", field::kDependency, "$ABCDEFGH");
  lists.WIN(kTaskStore, "T1", field::kQueuePriority, "1234567890");
  Open();
  auto* dependency = Find<QLineEdit>("V4Dep");
  auto* priority = Find<QLineEdit>("V4QPrio");
  EXPECT_EQ(dependency->text(), "$ABCDEFGH");
  EXPECT_EQ(priority->text(), "1234567890");
  Type(dependency, "Z");
  Type(priority, "1");
  EXPECT_EQ(dependency->text(), "$ABCDEFGH");
  EXPECT_EQ(priority->text(), "1234567890");
  // The first Backspace leaves eight characters, which is still full, so Z is refused. The second
  // leaves seven, and Z becomes the eighth.
  SendKey(dependency, Qt::Key_Backspace);
  Type(dependency, "Z");
  EXPECT_EQ(dependency->text(), "$ABCDEFG");
  SendKey(dependency, Qt::Key_Backspace);
  Type(dependency, "Z");
  EXPECT_EQ(dependency->text(), "$ABCDEFZ");
  PressOk();
  EXPECT_EQ(Field(field::kDependency), "$ABCDEFZ");
  // The typed digit was refused, so this box never changed and its ten digits stay as stored.
  EXPECT_EQ(Field(field::kQueuePriority), "1234567890");
}

TEST_F(TaskPropertiesWindowTest, TypedAndPastedInputKeepsToEachBoxsLimit) {
  // Text typed key by key into a box, and what must be left of it.
  struct Case {
    const char* box;
    QString typed;
    QString shown;
  };
  Open();
  // Refused characters take up no room: 12a34567890 loses its letter and then its tenth digit,
  // giving 123456789. In the same way 9x8765 stops at four digits as 9876, and "1 23" at two as
  // 12.
  for (const Case& c : std::vector<Case>{{"V4QPrio", "12a34567890", "123456789"},
                                         {"V4Dep", "ab-12.xyz", "ab-12.xy"},
                                         {"Text12", "9x8765", "9876"},
                                         {"Text13", "1 23", "12"},
                                         {"Text14", "-45", "45"}}) {
    auto* box = Find<QLineEdit>(c.box);
    box->clear();
    Type(box, c.typed);
    EXPECT_EQ(box->text(), c.shown) << c.box;
    // A paste passes whole or not at all.
    for (const QString& pasted : {c.shown, c.typed}) {
      // Cleared before each paste, so a refused paste leaves an empty box and cannot be mistaken
      // for the earlier text.
      box->clear();
      QGuiApplication::clipboard()->setText(pasted);
      box->paste();
      EXPECT_EQ(box->text(), pasted == c.shown ? c.shown : QString()) << c.box;
    }
  }
}

TEST_F(TaskPropertiesWindowTest, NumberBoxLeftEmptyBecomesZero) {
  Open();
  for (const char* name : {"V4QPrio", "Text12", "Text13", "Text14"}) {
    auto* box = Find<QLineEdit>(name);
    box->clear();
    // Sent directly, so the check does not depend on the platform moving the real focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &focusOut);
    EXPECT_EQ(box->text(), "0") << name;
  }
  auto* dependency = Find<QLineEdit>("V4Dep");
  dependency->clear();
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(dependency, &focusOut);
  // The dependency is text, not a number, so it may stay empty.
  EXPECT_EQ(dependency->text(), "");
}

TEST_F(TaskPropertiesWindowTest, EscapeDoesNothingAndEnterPressesOk) {
  Open();
  auto* dependency = Find<QLineEdit>("V4Dep");
  dependency->setText("JOBC");
  // QDialog rejects on Escape by default. Both routes are tried, the key sent to the window and
  // the key sent to a text box, and the edit must stay in the box unwritten.
  SendKey(window_.get(), Qt::Key_Escape);
  SendKey(dependency, Qt::Key_Escape);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(Field(field::kDependency), "JOBB");
  // Return in a text box acts as OK: it writes the changed dependency and closes the window.
  SendKey(dependency, Qt::Key_Return);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->result(), QDialog::Accepted);
  EXPECT_EQ(Field(field::kDependency), "JOBC");
}

TEST_F(TaskPropertiesWindowTest, CancelAndCloseBoxWriteNothing) {
  const auto before = WritableFields();
  for (const bool closeBox : {false, true}) {
    // The dependency and a month day are both changed, so either would show in the store if Cancel
    // or the close box wrote anything.
    Open();
    Find<QLineEdit>("V4Dep")->setText("JOBC");
    Find<QTreeWidget>("ListView2")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    if (closeBox) {
      window_->close();
    } else {
      Find<QPushButton>("Command1")->click();
    }
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->result(), QDialog::Rejected);
  }
  EXPECT_EQ(WritableFields(), before);
  EXPECT_EQ(console.refreshes, 0);
}

TEST_F(TaskPropertiesWindowTest, TaskGoneWhileOpenStillClosesAndRedraws) {
  Open();
  Find<QLineEdit>("V4Dep")->setText("JOBC");
  // The row goes after the edit made the window dirty. Nothing can be written any more, but OK
  // must still close and refresh the console once.
  lists.taskStore().RemoveRow("T1");
  PressOk();
  EXPECT_EQ(window_->result(), QDialog::Accepted);
  EXPECT_EQ(console.refreshes, 1);
}

TEST_F(TaskPropertiesWindowTest, PagesShowTheFilesAsTheyAreAtEachPress) {
  const std::string run = home.root() + "/run/";
  // One press of a page button: which file exists at that moment, and the text the view must show.
  struct Case {
    const char* page;
    std::string file;  // "" for none
    QString shown;
  };
  // Each page is pressed first without its file and then with it, so text kept from the earlier
  // press would fail. The report file is named after the stored job report field with .txt added.
  const std::vector<Case> cases = {
      {"Report", "",
       QString::fromStdString("File \"" + run + "Report JOBA.txt\" Is Not Available.")},
      {"Report", "Report JOBA.txt", "Task Status: Waiting\nTime: 2026-03-01"},
      {"Diag", "", QString::fromStdString("File \"" + run + "Diag1.txt\" Is Not Available.")},
      {"Diag", "Diag1.txt", "Task Status: Waiting\nTime: 2026-03-01"},
  };
  Open();
  auto* view = Find<QPlainTextEdit>("RichTextBox1");
  auto* general = Find<QWidget>("Picture2");
  EXPECT_TRUE(general->isVisible());
  EXPECT_FALSE(view->isVisible());
  for (const Case& c : cases) {
    // Both files are removed before each case, so that only the file of the case can be found. Its
    // CR and LF must appear as one line break in the view.
    std::filesystem::remove(run + "Report JOBA.txt");
    std::filesystem::remove(run + "Diag1.txt");
    if (!c.file.empty())
      test::WriteFileBytes(run + c.file, "Task Status: Waiting\r\nTime: 2026-03-01");
    TriggerPage(c.page);
    EXPECT_EQ(view->toPlainText(), c.shown) << c.page << " " << c.file;
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(general->isVisible());
  }
  TriggerPage("General");
  EXPECT_TRUE(general->isVisible());
  EXPECT_FALSE(view->isVisible());
}

TEST_F(TaskPropertiesWindowTest, ReportPathIsWhatCouldBeBuilt) {
  // Without a run folder the path is the bare file name, with no separator in front. For a key
  // that has no row even the name is missing, so the quotes in the message stay empty.
  lists.WIN(kTaskStore, "T1", field::kRF, "");
  Open();
  TriggerPage("Report");
  EXPECT_EQ(Find<QPlainTextEdit>("RichTextBox1")->toPlainText(),
            "File \"Report JOBA.txt\" Is Not Available.");
  Open("gone");
  EXPECT_EQ(window_->windowTitle(), "gone");
  TriggerPage("Diag");
  EXPECT_EQ(Find<QPlainTextEdit>("RichTextBox1")->toPlainText(), "File \"\" Is Not Available.");
}

}  // namespace
}  // namespace k5
