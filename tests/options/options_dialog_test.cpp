/*
 * Checks the options dialog as a whole: the size of its pages and what Cancel, OK and a failed
 * save leave behind. The tests edit controls on several pages, close the dialog by a button, and
 * then compare the settings, the files on disk, the server's own tables and the hand-overs
 * recorded by the fixture. A save goes through its parts in order, and a failure stops it there,
 * so the later parts must be unchanged.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <string>

#include "console/twips.h"
#include "core/classes/classes_file.h"
#include "core/startup/settings_keys.h"
#include "options/number_box.h"
#include "tests/options/options_fixture.h"
#include "tests/support/controls_fit.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

TEST_F(OptionsTest, EveryPageShowsItsTextsWholeInTheProgramsFontAndAtLeastTheDesignedSize) {
  auto dialog = OpenDialog();
  dialog->show();
  auto& tabs = Find<QTabWidget>(*dialog, "tbsOptions");
  for (int page = 0; page < tabs.count(); ++page) {
    // Each page is brought to the front and its events are run before measuring, since a page that
    // is not on view may not have been laid out yet.
    tabs.setCurrentIndex(page);
    QApplication::processEvents();
    EXPECT_TRUE(ControlsFit(*dialog)) << tabs.tabText(page).toStdString();
  }
  EXPECT_EQ(dialog->font().pointSize(), 8);
  // The tab strip and the buttons are never smaller than designed: 7215 x 5025 and 1095 x 375
  // twips.
  const Twips twips = Twips::ForScreen(dialog->screen());
  EXPECT_GE(tabs.width(), twips.ToPixelsX(7215));
  EXPECT_GE(tabs.height(), twips.ToPixelsY(5025));
  for (const char* button : {"cmdHelp", "cmdOK", "cmdCancel", "cmdApply"}) {
    EXPECT_GE(Find<QPushButton>(*dialog, button).width(), twips.ToPixelsX(1095)) << button;
    EXPECT_GE(Find<QPushButton>(*dialog, button).height(), twips.ToPixelsY(375)) << button;
  }
}

TEST_F(OptionsTest, CancelLeavesSettingsClassesAndNonWorkingDaysAsTheyWere) {
  WriteFileBytes(NonWorkPath(), "2013-12-25\r\n");
  // The class file is written first, so that there are bytes to compare after Cancel.
  ASSERT_TRUE(SaveClasses(server->classes(), server->paths().DataPath, server->log()));
  const std::string classesBefore = ReadFileBytes(ClassesPath());
  auto dialog = OpenDialog();
  // Edits on every page that keeps a file or a setting.
  Find<NumberBox>(*dialog, "Buffer0").setText("123");
  Find<NumberBox>(*dialog, "JQP2").setText("77");
  Find<NumberBox>(*dialog, "TxTC4").setText("4096");
  Find<NumberBox>(*dialog, "TxTPon0").setText("0.75");
  auto& calendar = Find<QCalendarWidget>(*dialog, "MonthView1");
  // The clicks and Command1 list a day, clear the whole list and list another day, so the page
  // differs from the file in both ways, with a day missing and a day added.
  Q_EMIT calendar.clicked(QDate(2014, 7, 14));
  Find<QPushButton>(*dialog, "Command1").click();
  Q_EMIT calendar.clicked(QDate(2014, 8, 15));
  Find<QCheckBox>(*dialog, "Check1_1").setChecked(false);
  Click(*dialog, "cmdCancel");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(settings->writeCount(), 0);
  EXPECT_EQ(ReadFileBytes(NonWorkPath()), "2013-12-25\r\n");
  EXPECT_EQ(ReadFileBytes(ClassesPath()), classesBefore);
  EXPECT_TRUE(handedOver.empty());
  // The server's table still has its 0 although the box held 4096, so edits stay in the dialog's
  // own copy until they are saved.
  EXPECT_EQ(server->classes().Class(0).ClassMaxMem, 0);
  EXPECT_EQ(server->lists().taskStore().Column("Class").mark, "1");
  EXPECT_EQ(columnRebuilds, 0);
}

TEST_F(OptionsTest, OkHandsTheEditedClassesToTheEngineAndWritesThem) {
  auto dialog = OpenDialog();
  Find<NumberBox>(*dialog, "TxTC4").setText("4096");
  Find<NumberBox>(*dialog, "TxTPon1").setText("0.5");
  Click(*dialog, "cmdOK");
  EXPECT_FALSE(dialog->isVisible());
  ASSERT_EQ(handedOver.size(), 1u);
  EXPECT_EQ(handedOver[0].Class(0).ClassMaxMem, 4096);
  EXPECT_DOUBLE_EQ(handedOver[0].Ponder(1), 0.5);
  // The maximum units are worked out before the hand-over: 4096 of memory times the weight 0.5 is
  // 2048, as class 0 has no other limits that add to it.
  EXPECT_EQ(handedOver[0].Class(0).ClassMaxUnits, 2048);
  // Loading into a fresh table proves that the values came from the file and not from memory.
  ClassTable reread;
  ASSERT_TRUE(LoadClasses(reread, server->paths().DataPath, server->log()));
  EXPECT_EQ(reread.Class(0).ClassMaxMem, 4096);
  EXPECT_DOUBLE_EQ(reread.Ponder(1), 0.5);
}

TEST_F(OptionsTest, ReportsAClassTableThatCouldNotBeSaved) {
  // The class table is saved into this folder, so removing it makes that step fail. The dialog
  // must stay open with one message, and the columns, which are saved after the classes, must be
  // neither stored nor rebuilt.
  std::filesystem::remove_all(server->paths().DataPath);
  auto dialog = OpenDialog();
  Click(*dialog, "cmdOK");
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text,
            "Error: Cannot Save Settings!\n\nCannot save the class "
            "table to \"" +
                ClassesPath() + "\"");
  EXPECT_EQ(columnRebuilds, 0);
  EXPECT_EQ(settings->GetRegSetting(section::kSettings, "Show-Class", "<none>"), "<none>");
}

}  // namespace
}  // namespace k5::test
