/*
 * Checks the About box: its version text, caption and fit, the search for a system information
 * program, and how the box closes. The fixture gives each test a temporary home with a tools
 * folder, an in-memory settings store and a fake view that records messages. That tools folder is
 * the whole search path handed to the code, so the result of a search follows from the files a
 * test puts there and the setting it writes. Tests therefore lay out files and settings first, and
 * only then search or press the button.
 */
#include "console/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <vector>

#include "core/console_view.h"
#include "core/startup/program_version.h"
#include "core/startup/settings_keys.h"
#include "tests/support/controls_fit.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;

TEST(VersionTextTest, WritesPlainNumbers) {
  EXPECT_EQ(VersionText(3, 5, 40), "Rovavudu Vidire Version 3.5.40");
  EXPECT_EQ(VersionText(10, 0, 7), "Rovavudu Vidire Version 10.0.7");
}

class AboutBoxTest : public ::testing::Test {
 protected:
  // The member initialisers have run by now, so tools_ already holds its path when the folder is
  // created.
  AboutBoxTest() { fs::create_directories(tools_); }

  // An executable file with the given content.
  std::string AddProgram(const std::string& name, const std::string& content) {
    const std::string path = tools_ + "/" + name;
    test::WriteFileBytes(path, content);
    // This replaces the whole mode and grants the owner execute permission, which a file needs to
    // be accepted by the search.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  QStringList SearchPaths() const { return {QString::fromStdString(tools_)}; }

  test::TempHome home_;
  test::MemorySettingsStore settings_;
  test::FakeConsoleView messages_;
  // Must stay below home_: members are initialised in declaration order, and this one reads
  // home_.root().
  std::string tools_ = home_.root() + "/tools";
};

TEST_F(AboutBoxTest, ShowsTheCaptionAndVersion) {
  AboutBox about(settings_, messages_, nullptr, SearchPaths());
  EXPECT_EQ(about.windowTitle().toStdString(), "About Keldroma Rovavudu Vidire");
  EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text().toStdString(),
            VersionText(kVersionMajor, kVersionMinor, kVersionRevision));
}

TEST_F(AboutBoxTest, EveryTextShowsWholeInTheProgramsFont) {
  AboutBox about(settings_, messages_, nullptr, SearchPaths());
  EXPECT_EQ(about.font().pointSize(), 8);
  EXPECT_TRUE(test::ControlsFit(about));
}

TEST_F(AboutBoxTest, OnlyAnExistingProgramFileCounts) {
  const std::string own = AddProgram("inventory", "#!/bin/sh\n");
  const std::string monitor = AddProgram("gnome-system-monitor", "#!/bin/sh\n");
  // Earlier in the list than the monitor, but a folder.
  fs::create_directories(tools_ + "/hardinfo");
  // With the permission bits of a program, the folder can only be told apart by its file type.
  fs::permissions(tools_ + "/hardinfo", fs::perms::owner_all);
  test::WriteFileBytes(tools_ + "/ksysguard", "not executable");
  fs::create_directories(tools_ + "/folder");
  struct Case {
    std::string setting;
    std::string found;
  };
  // A usable setting wins, as a full path or as a bare name found in the search path. An empty
  // setting, a folder or a missing file falls back to the known program names, which here leads to
  // the monitor.
  const std::vector<Case> cases = {
      {"", monitor},
      {own, own},
      {"inventory", own},
      {tools_ + "/folder", monitor},
      {tools_ + "/missing", monitor},
  };
  for (const Case& c : cases) {
    settings_.Set(setting::kSystemInfoProgram.section, setting::kSystemInfoProgram.name, c.setting);
    EXPECT_EQ(FindSystemInfoProgram(settings_, SearchPaths()), c.found) << c.setting;
  }
  // What remains is a folder, a file without execute permission, and inventory, which counts only
  // when the setting names it. The result is an empty string.
  fs::remove(monitor);
  settings_.Set(setting::kSystemInfoProgram.section, setting::kSystemInfoProgram.name, "");
  EXPECT_EQ(FindSystemInfoProgram(settings_, SearchPaths()), "");
}

TEST_F(AboutBoxTest, SaysWhenNoProgramCanStart) {
  // No interpreter line and no machine code: the start itself fails.
  const std::string broken = AddProgram("broken", "garbage\n");
  struct Case {
    std::string setting;
    std::string message;
  };
  // The empty setting finds nothing, so the quotes in the message stay empty. The second program
  // is found, as it is executable, but fails to start, so its path is quoted.
  const std::vector<Case> cases = {
      {"", "System Information Is Unavailable At This Time \"\""},
      {broken, "System Information Is Unavailable At This Time \"" + broken + "\""},
  };
  for (const Case& c : cases) {
    settings_.Set(setting::kSystemInfoProgram.section, setting::kSystemInfoProgram.name, c.setting);
    // The fake view outlives the case; without clearing, the second case would count two messages.
    messages_.messages.clear();
    AboutBox about(settings_, messages_, nullptr, SearchPaths());
    about.findChild<QPushButton*>("cmdSysInfo")->click();
    ASSERT_EQ(messages_.messages.size(), 1u) << c.setting;
    EXPECT_EQ(messages_.messages[0].text, c.message);
    EXPECT_EQ(messages_.messages[0].icon, MessageIcon::kNone);
    EXPECT_EQ(messages_.messages[0].title, kAppTitle);
  }
}

TEST_F(AboutBoxTest, StartsTheProgramAndStaysOpen) {
  // The script has an interpreter line and ends at once, so the start succeeds and leaves nothing
  // running.
  const std::string program = AddProgram("inventory", "#!/bin/sh\nexit 0\n");
  settings_.Set(setting::kSystemInfoProgram.section, setting::kSystemInfoProgram.name, program);
  AboutBox about(settings_, messages_, nullptr, SearchPaths());
  about.show();
  about.StartSysInfo();
  EXPECT_TRUE(messages_.messages.empty());
  EXPECT_TRUE(about.isVisible());
}

TEST_F(AboutBoxTest, EnterAndEscapeBothClose) {
  struct Case {
    Qt::Key key;
    QDialog::DialogCode result;
  };
  // Return and the keypad's Enter are separate key codes in Qt, so both need a case.
  for (const Case& c :
       {Case{Qt::Key_Return, QDialog::Accepted}, Case{Qt::Key_Enter, QDialog::Accepted},
        Case{Qt::Key_Escape, QDialog::Rejected}}) {
    AboutBox about(settings_, messages_, nullptr, SearchPaths());
    about.show();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the box can be checked without running an
    // event loop.
    QApplication::sendEvent(&about, &press);
    EXPECT_FALSE(about.isVisible()) << c.key;
    EXPECT_EQ(about.result(), c.result) << c.key;
  }
}

}  // namespace
}  // namespace k5
