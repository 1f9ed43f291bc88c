/*
 * Checks the options page that chooses which optional task columns are shown. A test opens the
 * dialog, finds a check box by its caption, changes it and saves. It then looks at three places
 * that must agree: the Show- settings, the marks in the task store and, through the rebuild hook,
 * the visible task list. The marks are read when the dialog is opened, so a test that needs a
 * special mark sets it beforehand.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <string>
#include <vector>

#include "core/startup/settings_keys.h"
#include "core/store/store.h"
#include "tests/options/options_fixture.h"

namespace k5::test {
namespace {

class ColumnsPageTest : public OptionsTest {
 protected:
  // The boxes are numbered from 1 without gaps, and the search ends at the first number that has
  // no box. A gap would hide the boxes after it and fail the count of 20.
  std::vector<QCheckBox*> Boxes(const OptionsDialog& dialog) {
    std::vector<QCheckBox*> boxes;
    for (int n = 1; auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("Check1_%1").arg(n));
         ++n) {
      boxes.push_back(box);
    }
    return boxes;
  }
  // A missing caption throws, which fails the test with the caption named instead of dereferencing
  // a null pointer.
  QCheckBox& BoxFor(const OptionsDialog& dialog, const char* caption) {
    for (QCheckBox* box : Boxes(dialog)) {
      if (box->text() == QLatin1String(caption)) return *box;
    }
    throw std::runtime_error(std::string("no box ") + caption);
  }
  std::string Show(std::string_view key) const {
    return settings->GetRegSetting(section::kSettings, "Show-" + std::string(key), "<none>");
  }
};

TEST_F(ColumnsPageTest, OffersTheTwentyOptionalColumnsInThreeColumns) {
  auto dialog = OpenDialog();
  const std::vector<QCheckBox*> boxes = Boxes(*dialog);
  ASSERT_EQ(boxes.size(), 20u);
  EXPECT_EQ(boxes.front()->text(), "Class");
  EXPECT_EQ(boxes.back()->text(), "System Units");
  auto* grid = static_cast<QGridLayout*>(boxes.front()->parentWidget()->layout());
  std::vector<int> perColumn(3);
  for (QCheckBox* box : boxes) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
    // A box in a fourth grid column makes at() throw, so the three counters also check the number
    // of columns. The 20 boxes fall as 7 + 7 + 6.
    ++perColumn.at(static_cast<size_t>(column));
    EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
  }
  EXPECT_EQ(perColumn, (std::vector<int>{7, 7, 6}));
}

// The stand-in for the main window does what the console does on the hook: it saves the
// present columns' widths, then rebuilds the task list from the marks with those widths.
TEST_F(ColumnsPageTest, UncheckingClassHidesItAndKeepsTheOtherWidths) {
  Store& list = server->lists().taskList();
  const Store& tasks = server->lists().taskStore();
  // Widths must be saved before ClearColumns, which discards them. Only columns marked "1" come
  // back, and one without a stored width gets 1440.
  const auto rebuild = [&] {
    for (int p = 1; p <= list.ColumnCount(); ++p) {
      settings->Set(section::kSettings, list.ColumnAt(p).key,
                    std::to_string(list.ColumnAt(p).width));
    }
    list.ClearColumns();
    for (int p = 1; p <= tasks.ColumnCount(); ++p) {
      StoreColumn column = tasks.ColumnAt(p);
      if (column.mark != "1") continue;
      column.width = std::stoi(settings->GetRegSetting(section::kSettings, column.key, "1440"));
      list.AddColumn(column);
    }
  };
  // This first run fills the list, so that the two columns exist when their widths are set. The
  // hook is installed only afterwards, and the width of 2000 can survive only if the rebuild
  // caused by OK saves and restores it.
  rebuild();
  list.SetColumnWidth("UserName", 2000);
  list.SetColumnWidth("Class", 700);
  onColumnRebuild = rebuild;
  auto dialog = OpenDialog();
  BoxFor(*dialog, "Class").setChecked(false);
  Click(*dialog, "cmdOK");
  ASSERT_EQ(columnRebuilds, 1);
  EXPECT_EQ(Show("Class"), "0");
  EXPECT_EQ(Show("UserName"), "1");
  EXPECT_EQ(tasks.Column("Class").mark, "0");
  EXPECT_FALSE(list.HasColumn("Class"));
  EXPECT_EQ(list.Column("UserName").width, 2000);
}

TEST_F(ColumnsPageTest, OffersAColumnWithAWordForItsSettingUncheckedAndSavesIt0) {
  settings->Set(section::kSettings, "Show-TCPU", "yes");
  // The fixture has already built the columns from the settings, so changing the setting alone
  // would not reach the store; the mark is set as well.
  server->lists().taskStore().SetColumnMark("TCPU", "yes");
  auto dialog = OpenDialog();
  EXPECT_FALSE(BoxFor(*dialog, "CPU Time").isChecked());
  ASSERT_TRUE(dialog->SaveOptions());
  EXPECT_EQ(Show("TCPU"), "0");
  EXPECT_EQ(server->lists().taskStore().Column("TCPU").mark, "0");
}

TEST_F(ColumnsPageTest, ApplyTwiceWritesTheSameAndRebuildsEachTime) {
  auto dialog = OpenDialog();
  BoxFor(*dialog, "Domain").setChecked(false);
  Click(*dialog, "cmdApply");
  // Nothing changes between the two clicks, yet the second still counts a rebuild, so Apply does
  // not skip an unchanged page.
  Click(*dialog, "cmdApply");
  EXPECT_EQ(columnRebuilds, 2);
  EXPECT_EQ(Show("Domain"), "0");
  EXPECT_EQ(Show("Class"), "1");
}

}  // namespace
}  // namespace k5::test
