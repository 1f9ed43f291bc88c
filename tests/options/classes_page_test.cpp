/*
 * Checks the classes page: how it parses and prints weights, how it shows one class of a
 * ClassTable, and how it writes the fields back. The fixture fills class 2 and the shared weights,
 * then a test opens the page, picks a class through the selector and compares the controls with
 * the table. The page works directly on the fixture's table, so a test reads results from the
 * table after StoreClassFields or a change of class. Values a test puts into the table itself must
 * be there before Open, which loads them.
 */
#include "options/classes_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimeEdit>
#include <string>
#include <vector>

#include "core/classes/class_table.h"
#include "options/number_box.h"
#include "platform/locale_numbers.h"

namespace k5 {
namespace {

// Either decimal point and surrounding spaces are accepted. Numbers outside the range are clamped
// to its nearer end, so 2.5 gives 1 and -0.5 gives 0, while text that is no number gives 0, as
// "1.2.3" does with its second point.
TEST(ParseWeightTest, KeepsWeightsBetweenZeroAndOne) {
  const struct {
    const char* text;
    double weight;
  } cases[] = {
      {"0.5", 0.5},  {"0,25", 0.25}, {" 0.125 ", 0.125}, {"1", 1.0},     {"2.5", 1.0},
      {"-0.5", 0.0}, {"abc", 0.0},   {"", 0.0},          {"1.2.3", 0.0}, {".", 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseWeight(c.text), c.weight) << c.text;
}

// The text must be short but lose nothing: one third has to read back as exactly the same double,
// which is why that line uses EXPECT_EQ and no tolerance. Small values must not switch to exponent
// form.
TEST(DecimalTextTest, WritesTheShortestPlainDecimal) {
  EXPECT_EQ(DecimalText(0.5, '.'), "0.5");
  EXPECT_EQ(DecimalText(0.5, ','), "0,5");
  EXPECT_EQ(DecimalText(1, '.'), "1");
  EXPECT_EQ(DecimalText(0.00001, '.'), "0.00001");
  EXPECT_EQ(ReadDecimalNumber(DecimalText(1.0 / 3, '.')), 1.0 / 3);
}

// A page over its own working copy, shown so that the focus can move.
class ClassesPageTest : public ::testing::Test {
 protected:
  ClassesPageTest() {
    QueueClass& c = table.Class(2);
    c.ClassMaxIO = 2147483647;
    c.ClassMaxMem = 456;
    c.ClassQueuePriority = 7;
    c.ClassCpuPriority = 31;
    // The run time is 183845 seconds, which the page has to split into 2 days and 03:04:05. Every
    // part differs, so swapped parts would show.
    c.ClassMaxRunTime = 2 * 86400 + 3 * 3600 + 4 * 60 + 5;
    c.ClassMaxCpu = 86400 + 10;
    table.SetPonder(0, 0.5);
    table.SetPonder(1, 0.25);
    table.SetPonder(3, 12);
    table.SetPonder(4, 30);
  }

  // Showing and activating the window and then running the event loop lets focus changes take
  // effect; the test of the refused day count depends on that.
  ClassesPage& Open() {
    page = std::make_unique<ClassesPage>(table);
    page->Load();
    page->show();
    page->activateWindow();
    QApplication::processEvents();
    return *page;
  }
  NumberBox& Box(const char* name) { return *page->findChild<NumberBox*>(name); }
  QComboBox& Combo(const char* name) { return *page->findChild<QComboBox*>(name); }
  QTimeEdit& Time(const char* name) { return *page->findChild<QTimeEdit*>(name); }
  // The operator picks a class from the selector.
  void Choose(int index) {
    Combo("ImageCombo5").setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand after the index has changed.
    Q_EMIT Combo("ImageCombo5").activated(index);
  }

  // The table is declared before the page that works on it, so it is destroyed after the page.
  ClassTable table;
  std::unique_ptr<ClassesPage> page;
};

TEST_F(ClassesPageTest, ShowsAClassAndStoresItBackUnchanged) {
  Open();
  Choose(2);
  EXPECT_EQ(Box("TxTC0").text(), "2147483647");
  EXPECT_EQ(Box("TxTC4").text(), "456");
  EXPECT_EQ(Box("TxTC3").text(), "7");
  EXPECT_EQ(Combo("ImageCombo4").currentData().toString(), "P31");
  EXPECT_EQ(Box("TxTC1").text(), "2");
  EXPECT_EQ(Time("DTPicker1").time(), QTime(3, 4, 5));
  EXPECT_EQ(Box("TxTC2").text(), "1");
  EXPECT_EQ(Time("DTPicker2").time(), QTime(0, 0, 10));
  const char point = platform::DecimalSeparator();
  EXPECT_EQ(Box("TxTPon0").text().toStdString(), DecimalText(0.5, point));
  EXPECT_EQ(Box("TxTPon1").text().toStdString(), DecimalText(0.25, point));
  EXPECT_EQ(Box("CancelSysUnits").text(), "12");
  EXPECT_EQ(Box("CancelTime").text(), "30");

  // The copy is taken before any store. Each class is then viewed and stored in turn, so a field
  // that changes on its way through the controls shows up as a difference, even in classes that
  // hold only defaults.
  const ClassTable before = table;
  for (int c = 0; c < ClassTable::kClassCount; ++c) {
    Choose(c);
    page->StoreClassFields();
  }
  for (int c = 0; c < ClassTable::kClassCount; ++c) {
    const QueueClass& a = before.Class(c);
    const QueueClass& b = table.Class(c);
    EXPECT_EQ(std::vector<int64_t>({a.ClassMaxIO, a.ClassMaxMem, a.ClassQueuePriority,
                                    a.ClassCpuPriority, a.ClassMaxRunTime, a.ClassMaxCpu}),
              std::vector<int64_t>({b.ClassMaxIO, b.ClassMaxMem, b.ClassQueuePriority,
                                    b.ClassCpuPriority, b.ClassMaxRunTime, b.ClassMaxCpu}))
        << c;
  }
  for (int k = 0; k < ClassTable::kPonderCount; ++k) {
    EXPECT_DOUBLE_EQ(table.Ponder(k), before.Ponder(k)) << k;
  }
}

TEST_F(ClassesPageTest, ChoosingAnotherClassStoresTheOneOnView) {
  Open();
  Box("TxTC4").setText("999");
  Box("TxTC1").setText("4");
  Time("DTPicker1").setTime(QTime(1, 0, 0));
  Choose(2);
  EXPECT_EQ(table.Class(0).ClassMaxMem, 999);
  // Days and time of day are joined into seconds: 4 days and 01:00:00 make 349200.
  EXPECT_EQ(table.Class(0).ClassMaxRunTime, 4 * 86400 + 3600);
  EXPECT_EQ(Box("TxTC4").text(), "456");
}

TEST_F(ClassesPageTest, APriorityTheListLacksShowsAndStoresTheDefault) {
  table.Class(1).ClassCpuPriority = 0;
  table.Class(3).ClassCpuPriority = 57;
  Open();
  for (int c : {1, 3}) {
    // Class 2 is put on view first because its priority shows as P31. A P22 seen afterwards must
    // therefore come from choosing class c and cannot be left over from the class before.
    Choose(2);
    Choose(c);
    EXPECT_EQ(Combo("ImageCombo4").currentData().toString(), "P22") << c;
    page->StoreClassFields();
    EXPECT_EQ(table.Class(c).ClassCpuPriority, 22) << c;
  }
}

struct UnitsCase {
  const char* name;
  const char* weights[3];
  const char* cpuDays;
  QTime cpuTime;
  const char* memory;
  const char* io;
  const char* units;
};

TEST_F(ClassesPageTest, ShowsTheMaximumUnitsAsTheFiguresChange) {
  const UnitsCase cases[] = {
      {"a day and ten seconds plus memory",
       {"1", "1", "1"},
       "1",
       QTime(0, 0, 10),
       "100",
       "0",
       "86510"},
      {"2.5 rounds to the even 2", {"0.5", "0", "0"}, "0", QTime(0, 0, 5), "0", "0", "2"},
      {"3.5 rounds to the even 4", {"0.5", "0", "0"}, "0", QTime(0, 0, 7), "0", "0", "4"},
      {"memory and I/O by their weights",
       {"0", "0,5", "0.25"},
       "0",
       QTime(0, 0, 0),
       "10",
       "8",
       "7"},
      {"beyond 32 bits shows 0",
       {"1", "1", "1"},
       "0",
       QTime(0, 0, 0),
       "999999999",
       "2147483647",
       "0"},
  };
  Open();
  for (const UnitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 3; ++k) Box(("TxTPon" + std::to_string(k)).c_str()).setText(c.weights[k]);
    Box("TxTC2").setText(c.cpuDays);
    Time("DTPicker2").setTime(c.cpuTime);
    Box("TxTC4").setText(c.memory);
    Box("TxTC0").setText(c.io);
    EXPECT_EQ(Box("TxTPon3").text().toStdString(), c.units);
  }
}

TEST_F(ClassesPageTest, KeepsWeightsWithinOne) {
  table.SetPonder(0, 2.5);
  Open();
  EXPECT_EQ(Box("TxTPon0").text(), "1");
  page->StoreClassFields();
  EXPECT_DOUBLE_EQ(table.Ponder(0), 1.0);
}

TEST_F(ClassesPageTest, AnEmptiedLimitBoxBecomesZeroAtOnce) {
  Open();
  Box("TxTC4").setText("");
  EXPECT_EQ(Box("TxTC4").text(), "0");
}

TEST_F(ClassesPageTest, RefusesMoreThan23DaysButKeepsThemInTheCopy) {
  Open();
  NumberBox& days = Box("TxTC1");
  // The box needs the focus first, or there would be no leaving for the page to refuse.
  days.setFocus();
  QApplication::processEvents();
  days.setText("30");
  Box("TxTC3").setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(days.hasFocus());
  EXPECT_EQ(table.Class(0).ClassMaxRunTime, 30 * 86400);
}

TEST_F(ClassesPageTest, StoresOnlyIoCountsThatFitIn32Bits) {
  Open();
  NumberBox& io = Box("TxTC0");
  io.setText("");
  // QLineEdit validates inserted text but not text given to setText, so insert is what can be
  // refused here. The number is one above the largest signed 32-bit value.
  io.insert("2147483648");
  EXPECT_EQ(io.text(), "0");
  io.setText("2147483647");
  page->StoreClassFields();
  EXPECT_EQ(table.Class(0).ClassMaxIO, 2147483647);
}

}  // namespace
}  // namespace k5
