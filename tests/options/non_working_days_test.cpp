/*
 * Checks the page of non-working days, from the bytes of its file to the calendar and the list
 * beside it. A test writes NonWork.dat where loading matters, opens the dialog, clicks days or
 * buttons, and compares the list's keys, the bold dates and the file after closing. The list's
 * order is the order of the file, and a day is in bold exactly while it is listed. The file must
 * be written before the dialog is opened, since the days are read then.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLocale>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "options/non_working_days_file_writer.h"
#include "tests/options/options_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

// The days are deliberately not in date order, to show that the writer does not sort. Each line,
// the last included, ends in CR LF, and no days give no bytes at all.
TEST(NonWorkingDaysFileTest, WritesOneQuotedLinePerDayInListOrder) {
  EXPECT_EQ(NonWorkingDaysFileBytes({"2014-03-01", "2013-12-25", "2014-01-06"}),
            "\"2014-03-01\"\r\n\"2013-12-25\"\r\n\"2014-01-06\"\r\n");
  EXPECT_EQ(NonWorkingDaysFileBytes({}), "");
}

class NonWorkingDaysTest : public OptionsTest {
 protected:
  QCalendarWidget& Calendar(const OptionsDialog& dialog) {
    return Find<QCalendarWidget>(dialog, "MonthView1");
  }
  void ClickDay(const OptionsDialog& dialog, int year, int month, int day) {
    // The signal is emitted directly, so the day need not be in the month on view, and no mouse
    // position has to be worked out.
    Q_EMIT Calendar(dialog).clicked(QDate(year, month, day));
  }
  bool Bold(const OptionsDialog& dialog, int year, int month, int day) {
    return Calendar(dialog).dateTextFormat(QDate(year, month, day)).fontWeight() == QFont::Bold;
  }
  std::vector<std::string> Keys(const OptionsDialog& dialog) {
    std::vector<std::string> keys;
    auto& list = Find<QTreeWidget>(dialog, "DTs");
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      // A key is "D" followed by the ISO date and is kept as the item's user data. Comparing keys
      // keeps the tests independent of the locale in which the list shows its dates.
      keys.push_back(list.topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
    }
    return keys;
  }
};

TEST_F(NonWorkingDaysTest, AClickListsADayAndASecondClickTakesItOff) {
  auto dialog = OpenDialog();
  ClickDay(*dialog, 2013, 12, 25);
  EXPECT_EQ(Keys(*dialog), std::vector<std::string>{"D2013-12-25"});
  EXPECT_TRUE(Bold(*dialog, 2013, 12, 25));
  ClickDay(*dialog, 2013, 12, 25);
  EXPECT_TRUE(Keys(*dialog).empty());
  EXPECT_FALSE(Bold(*dialog, 2013, 12, 25));
  Click(*dialog, "cmdOK");
  // An empty list still writes a file, of no bytes. The next check tells that apart from a file
  // that does not exist.
  EXPECT_EQ(ReadFileBytes(NonWorkPath()), "");
  EXPECT_TRUE(std::filesystem::exists(NonWorkPath()));
}

TEST_F(NonWorkingDaysTest, SavesClickedDaysInClickOrder) {
  auto dialog = OpenDialog();
  ClickDay(*dialog, 2014, 3, 1);
  ClickDay(*dialog, 2013, 12, 25);
  ClickDay(*dialog, 2014, 1, 6);
  Click(*dialog, "cmdOK");
  EXPECT_EQ(ReadFileBytes(NonWorkPath()), "\"2014-03-01\"\r\n\"2013-12-25\"\r\n\"2014-01-06\"\r\n");
}

// Days in another form, repeated days and fields that are no date: every day is kept in
// ISO form, once, so a click takes it off and the next save writes it like a clicked one.
TEST_F(NonWorkingDaysTest, KeepsEveryLoadedDayOnceInIsoForm) {
  // Six lines leave three days: the text that is no date is dropped, the second 2013-12-25 is a
  // repeat, 2013-1-5 gains its zeros, and the day with a time of 10:30 counts as the 2013-12-26
  // already listed.
  WriteFileBytes(NonWorkPath(),
                 "\"2013-12-25\"\r\n2013-12-26\r\nnot a date\r\n\"2013-12-25\"\r\n"
                 "2013-1-5\r\n  \"2013-12-26 10:30\"\r\n");
  auto dialog = OpenDialog();
  EXPECT_EQ(Keys(*dialog), (std::vector<std::string>{"D2013-12-25", "D2013-12-26", "D2013-01-05"}));
  EXPECT_TRUE(Bold(*dialog, 2013, 1, 5));
  // One click removes January 5. Two clicks on December 26 remove it and list it again at the end,
  // so the file holds the 25th and then the 26th.
  ClickDay(*dialog, 2013, 1, 5);
  ClickDay(*dialog, 2013, 12, 26);
  ClickDay(*dialog, 2013, 12, 26);
  Click(*dialog, "cmdOK");
  EXPECT_EQ(ReadFileBytes(NonWorkPath()), "\"2013-12-25\"\r\n\"2013-12-26\"\r\n");
}

// Days typed by hand in the locale's short form, as the list shows them, are read, and the
// next save writes them in the stored form.
TEST_F(NonWorkingDaysTest, ReadsDaysInTheLocalesShortForm) {
  // Both files say the same in their own locale. The two-digit year 13 means 2013, the fourth line
  // repeats the first in its long form, and the last has a month 13 and is dropped. The ISO line
  // is read under either locale.
  const struct {
    QLocale locale;
    const char* file;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates),
       "12/25/13\r\n\"1/6/2014\"\r\n2013-12-24\r\n12/25/2013\r\n13/25/13\r\n"},
      {QLocale(QLocale::German, QLocale::Germany),
       "25.12.13\r\n\"6.1.2014\"\r\n2013-12-24\r\n25.12.2013\r\n25.13.13\r\n"},
  };
  // The default locale belongs to the whole process, so it is remembered here and put back after
  // the loop for the tests that follow.
  const QLocale before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    QLocale::setDefault(c.locale);
    WriteFileBytes(NonWorkPath(), c.file);
    auto dialog = OpenDialog();
    EXPECT_EQ(Keys(*dialog),
              (std::vector<std::string>{"D2013-12-25", "D2014-01-06", "D2013-12-24"}));
    Click(*dialog, "cmdOK");
    EXPECT_EQ(ReadFileBytes(NonWorkPath()),
              "\"2013-12-25\"\r\n\"2014-01-06\"\r\n\"2013-12-24\"\r\n");
  }
  QLocale::setDefault(before);
}

TEST_F(NonWorkingDaysTest, ClearAllThenOkEmptiesTheFileAndThenCancelKeepsIt) {
  const std::string file = "\"2013-12-25\"\r\n\"2014-01-01\"\r\n";
  for (const char* closing : {"cmdCancel", "cmdOK"}) {
    SCOPED_TRACE(closing);
    // The file is written anew for each way of closing, so neither pass depends on what the other
    // left behind.
    WriteFileBytes(NonWorkPath(), file);
    auto dialog = OpenDialog();
    Click(*dialog, "Command1");
    EXPECT_TRUE(Keys(*dialog).empty());
    EXPECT_FALSE(Bold(*dialog, 2013, 12, 25));
    Click(*dialog, closing);
    EXPECT_EQ(ReadFileBytes(NonWorkPath()), std::string(closing) == "cmdOK" ? "" : file);
  }
}

TEST_F(NonWorkingDaysTest, SelectingThePageShowsTheFirstListedDay) {
  WriteFileBytes(NonWorkPath(), "\"2013-12-25\"\r\n");
  auto dialog = OpenDialog();
  Find<QTabWidget>(*dialog, "tbsOptions").setCurrentIndex(2);
  EXPECT_EQ(Calendar(*dialog).monthShown(), 12);
  EXPECT_EQ(Calendar(*dialog).yearShown(), 2013);
  // Moving to another month and back checks that the bold format stays with the date and is not
  // lost when the calendar changes its page.
  Calendar(*dialog).setCurrentPage(2014, 2);
  Calendar(*dialog).setCurrentPage(2013, 12);
  EXPECT_TRUE(Bold(*dialog, 2013, 12, 25));
}

TEST_F(NonWorkingDaysTest, AFailedWriteStopsTheSaveBeforeTheClasses) {
  // Without its folder the file cannot be written, which makes the save fail at this step. The
  // server settings are already stored by then, while the classes and columns, which come later,
  // must be untouched.
  std::filesystem::remove_all(server->paths().CheckedQueuePath + "$JobQ");
  auto dialog = OpenDialog();
  EXPECT_FALSE(dialog->SaveOptions());
  ASSERT_EQ(console.messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the path and the rest of the message open.
  EXPECT_EQ(console.messages[0].text.rfind("Error: Cannot Save Settings!\n\nCannot write \"", 0),
            0u);
  EXPECT_EQ(Stored("CSTimeDelay"), "200");
  EXPECT_FALSE(std::filesystem::exists(ClassesPath()));
  EXPECT_TRUE(handedOver.empty());
  EXPECT_EQ(columnRebuilds, 0);
}

}  // namespace
}  // namespace k5::test
