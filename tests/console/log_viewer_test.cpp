/*
 * Checks the server log window: what it shows on opening, and how it reloads, clears and closes.
 * The fixture points a log writer at a data folder in a temporary home, with a fake clock that
 * makes the time stamps predictable. The viewer receives only a path and the clock, so writer and
 * viewer meet through the file alone. Tests write the file first, build the viewer, then click
 * Command2 to reload or Command1 to clear.
 */
#include "console/log_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/log/server_log.h"
#include "tests/support/controls_fit.h"
#include "tests/support/fake_clock.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoErrors = "There Are No Errors In Log";
// The bytes in the file, ending in CR LF. The view shows the same line with a bare line feed.
constexpr const char* kClearedLine = "LOG CLEARED AT: 2026-03-05 19:08:09\r\n";

class LogViewerTest : public ::testing::Test {
 protected:
  LogViewerTest() {
    fs::create_directories(dataPath_);
    log_.SetDataPath(dataPath_);
  }

  // toPlainText separates lines with a line feed, so the expected views contain no carriage
  // return.
  std::string View(const LogViewer& viewer) const {
    return viewer.findChild<QPlainTextEdit*>("RichTextBox1")->toPlainText().toStdString();
  }

  void Click(LogViewer& viewer, const char* button) {
    viewer.findChild<QPushButton*>(button)->click();
  }

  test::TempHome home_;
  test::FakeClock clock_;
  // Needs home_ above it, just as log_ needs clock_; members are initialised in declaration order.
  std::string dataPath_ = home_.root() + "/queue/$Data/";
  ServerLogFile log_{clock_};
};

TEST_F(LogViewerTest, ShowsTheLogOrWhyNot) {
  struct Case {
    const char* name;
    // Puts the log into the state of the case before the viewer is built.
    std::function<void(const std::string& path)> arrange;
    std::string view;
    bool reasonFollows;  // the view starts with `view` and names the reason after it
  };
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) {}, kNoErrors, false},
      {"empty", [](const std::string& path) { test::WriteFileBytes(path, ""); }, kNoErrors, false},
      {"entries",
       [](const std::string& path) { test::WriteFileBytes(path, "\r\nfirst\r\nsecond\r\n"); },
       "\nfirst\nsecond\n", false},
      // Root reads past any mode bits; a folder in the log's place cannot be read by anyone.
      {"unreadable", [](const std::string& path) { fs::create_directory(path); },
       "Cannot read the server log " + log_.FilePath() + ":\n", true},
  };
  for (const Case& c : cases) {
    // remove_all also takes away a folder, so each case starts with nothing at the path.
    fs::remove_all(log_.FilePath());
    c.arrange(log_.FilePath());
    LogViewer viewer(log_.FilePath(), clock_);
    const std::string view = View(viewer);
    if (c.reasonFollows) {
      // rfind from position 0 matches only at the very start. The reason after the prefix may
      // vary, so only its presence is checked, by length.
      EXPECT_EQ(view.rfind(c.view, 0), 0u) << c.name << ": " << view;
      EXPECT_GT(view.size(), c.view.size()) << c.name;
    } else {
      EXPECT_EQ(view, c.view) << c.name;
    }
  }
}

TEST_F(LogViewerTest, EveryTextShowsWholeInTheProgramsFont) {
  LogViewer viewer(log_.FilePath(), clock_);
  EXPECT_TRUE(test::ControlsFit(viewer));
}

TEST_F(LogViewerTest, MissingDataFolderShowsNoErrors) {
  LogViewer viewer(home_.root() + "/nowhere/SrvLog.txt", clock_);
  EXPECT_EQ(View(viewer), kNoErrors);
}

TEST_F(LogViewerTest, LoadsALongLogWhole) {
  // Each line has 25 characters, so the loop ends after 12,000 lines at exactly 300,000.
  std::string text;
  while (text.size() < 300000) text += "a line of the server log\n";
  test::WriteFileBytes(log_.FilePath(), text);
  LogViewer viewer(log_.FilePath(), clock_);
  EXPECT_EQ(View(viewer), text);
}

TEST_F(LogViewerTest, ReloadShowsEntriesAppendedMeanwhile) {
  LogViewer viewer(log_.FilePath(), clock_);
  ASSERT_EQ(View(viewer), kNoErrors);
  // Written past the viewer, which has already loaded the missing log.
  ASSERT_TRUE(log_.ServerLog("queue stopped"));
  Click(viewer, "Command2");
  EXPECT_NE(View(viewer).find("queue stopped"), std::string::npos);
}

TEST_F(LogViewerTest, ClearLeavesOneLineThatNewEntriesFollow) {
  ASSERT_TRUE(log_.ServerLog("old entry"));
  LogViewer viewer(log_.FilePath(), clock_);
  Click(viewer, "Command1");
  EXPECT_EQ(test::ReadFileBytes(log_.FilePath()), kClearedLine);
  EXPECT_EQ(View(viewer), "LOG CLEARED AT: 2026-03-05 19:08:09\n");
  // Reloading must give the same text, which shows that the view after clearing agrees with the
  // file.
  Click(viewer, "Command2");
  EXPECT_EQ(View(viewer), "LOG CLEARED AT: 2026-03-05 19:08:09\n");

  ASSERT_TRUE(log_.ServerLog("new entry"));
  const std::string bytes = test::ReadFileBytes(log_.FilePath());
  // The new entry has to come after the cleared line and must not overwrite it.
  EXPECT_EQ(bytes.substr(0, std::string(kClearedLine).size()), kClearedLine);
  EXPECT_NE(bytes.find("new entry"), std::string::npos);
  EXPECT_EQ(bytes.find("old entry"), std::string::npos);
}

TEST_F(LogViewerTest, AFailedClearSaysSoAndLeavesTheLog) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void(const std::string& path)> arrange;
  };
  const std::vector<Case> cases = {
      {"log is a folder", log_.FilePath(),
       [](const std::string& path) {
         fs::create_directory(path);
         // The file inside keeps the folder from being removed as an empty one.
         test::WriteFileBytes(path + "/kept", "x");
       }},
      {"no data folder", home_.root() + "/nowhere/SrvLog.txt", [](const std::string&) {}},
  };
  for (const Case& c : cases) {
    c.arrange(c.path);
    LogViewer viewer(c.path, clock_);
    Click(viewer, "Command1");
    const std::string view = View(viewer);
    // The path in the message is that of the viewer, so each case expects its own.
    EXPECT_EQ(view.rfind("Cannot clear the server log " + c.path + ":\n", 0), 0u)
        << c.name << ": " << view;
    EXPECT_EQ(view.find("LOG CLEARED"), std::string::npos) << c.name;
  }
  // A failed clear must neither replace the folder with a file nor create the missing data folder.
  EXPECT_TRUE(fs::is_directory(log_.FilePath()));
  EXPECT_FALSE(fs::exists(home_.root() + "/nowhere"));
}

TEST_F(LogViewerTest, EnterClosesEscapeDoesNot) {
  LogViewer viewer(log_.FilePath(), clock_);
  EXPECT_EQ(viewer.windowTitle(), "Keldroma Server Log");
  viewer.show();
  // A plain QDialog would close on Escape; this window has to stay open.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&viewer, &escape);
  EXPECT_TRUE(viewer.isVisible());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&viewer, &enter);
  EXPECT_FALSE(viewer.isVisible());
  EXPECT_EQ(viewer.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace k5
