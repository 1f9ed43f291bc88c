/*
 * Drives the queue folder dialog through its own widgets and checks the folders it creates on
 * disk, the path it stores as ServPath and the message boxes it raises. The fixture hands the
 * dialog an in-memory settings store, a set of queue paths and a fake console view, and PressOk
 * plays the operator: show, type, click. Most tests open the dialog themselves. The last one goes
 * through the start-up call instead, which blocks while its dialog is open, so the answer has to
 * be queued before the call.
 */
#include "options/queue_folder_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>

#include "core/files/queue_paths.h"
#include "core/startup/settings_keys.h"
#include "tests/support/controls_fit.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5::test {
namespace {

constexpr const char* kCannotChange = "Cannot change queue folder.\n\nPlease choose another path.";

// Gtest builds a new fixture for each test, so folders, settings and messages do not carry over
// from one test to the next. Inside a test they do, which the loops below rely on or clear by
// hand.
class QueueFolderDialogTest : public ::testing::Test {
 protected:
  // Opens the dialog, puts the path into its box and presses OK.
  void PressOk(QueueFolderDialog& form, const std::string& path) {
    form.show();
    QApplication::processEvents();
    form.findChild<QLineEdit*>("Text1")->setText(QString::fromStdString(path));
    form.findChild<QPushButton*>("Command2")->click();
    QApplication::processEvents();
  }
  std::string ServPath() const {
    return settings.GetRegSetting("ServerSettings", "ServPath", "<none>");
  }

  TempHome home;
  MemorySettingsStore settings;
  QueuePaths paths;
  FakeConsoleView boxes;
  // Initialised from home, so it must stay declared after it.
  std::string root = home.root();
};

TEST_F(QueueFolderDialogTest, OkCreatesEveryLevelAndSavesThePathWithItsSlash) {
  // The path is given once without and once with its closing slash, and both must be stored with
  // exactly one: ".../Queue/New/Deeper" and ".../Other/New/Deeper/" both end in "Deeper/". The
  // second round uses another top folder, since the first has already created its own and would
  // hide a level that was not made.
  for (const std::string ending : {"", "/"}) {
    SCOPED_TRACE("ending \"" + ending + "\"");
    const std::string queue = root + (ending.empty() ? "/Queue" : "/Other");
    const std::string folder = queue + "/New/Deeper";
    QueueFolderDialog form(settings, paths, &boxes);
    PressOk(form, folder + ending);
    for (const std::string& level : {queue, queue + "/New", folder}) {
      EXPECT_TRUE(std::filesystem::is_directory(level)) << level;
    }
    EXPECT_EQ(ServPath(), folder + "/");
    EXPECT_EQ(paths.ServPathSetting, folder + "/");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(QueueFolderDialogTest, RefusesAPathItCannotUseAndStaysOpen) {
  WriteFileBytes(root + "/plain-file", "x");
  std::filesystem::create_directory_symlink("/", root + "/to-root");
  // The last four are spellings of "/", so comparing the typed text with "/" would not catch them.
  // Going up from the root stays at the root, so surplus ".." parts do no harm, but there must be
  // at least as many as root has levels.
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"empty", ""},
      {"relative", "relative-queue/here"},
      {"below a file", root + "/plain-file/queue"},
      {"the root", "/"},
      {"the root spelt long", "//./"},
      {"back up to the root", root + "/../../../.."},
      {"a link to the root", root + "/to-root"},
  };
  // A known earlier value shows that a refusal leaves the setting alone. It is set once, because
  // no case may change it.
  settings.Set("ServerSettings", "ServPath", "/old/");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.messages.clear();
    QueueFolderDialog form(settings, paths, &boxes);
    PressOk(form, c.path);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].text, kCannotChange);
    EXPECT_EQ(boxes.messages[0].icon, MessageIcon::kExclamation);
    EXPECT_EQ(ServPath(), "/old/");
  }
  // A relative path would have been created below the working directory, outside the temporary
  // home.
  EXPECT_FALSE(std::filesystem::exists("relative-queue"));
}

TEST_F(QueueFolderDialogTest, EveryTextShowsWholeInTheProgramsFont) {
  QueueFolderDialog form(settings, paths, &boxes);
  // Its layout places the controls when it is shown.
  form.show();
  EXPECT_TRUE(test::ControlsFit(form));
}

TEST_F(QueueFolderDialogTest, CreatesAtMost21Levels) {
  // The slashes in root count the levels that are already there. With "/tmp/abc" that is 2, so the
  // loop appends L3 to L24 and level21 ends in "/L21". The root must have fewer than 21 levels, or
  // level21 stays empty.
  const int existing = static_cast<int>(std::count(root.begin(), root.end(), '/'));
  std::string path = root;
  std::string level21;
  for (int level = existing + 1; level <= 24; ++level) {
    path += "/L" + std::to_string(level);
    if (level == 21) level21 = path;
  }
  QueueFolderDialog form(settings, paths, &boxes);
  PressOk(form, path);
  // The levels up to the limit stay on disk although the path as a whole is refused.
  EXPECT_TRUE(std::filesystem::is_directory(level21));
  EXPECT_FALSE(std::filesystem::exists(level21 + "/L22"));
  EXPECT_EQ(boxes.messages.size(), 1u);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(QueueFolderDialogTest, ReportsASettingItCouldNotSave) {
  // The number given here comes back in the message text below.
  settings.FailWritesWith(5);
  QueueFolderDialog form(settings, paths, &boxes);
  PressOk(form, root + "/Queue");
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0].text,
            "Error: Cannot Save Settings!\n\nCannot write the setting \"ServPath\" (error 5)");
}

TEST_F(QueueFolderDialogTest, ShowsTheStoredFolderAndNoShareToChoose) {
  settings.Set("ServerSettings", "ServPath", "/srv/queue/");
  QueueFolderDialog form(settings, paths, &boxes);
  EXPECT_EQ(form.windowTitle(), "Keldroma Server Queue Folder");
  EXPECT_EQ(form.findChild<QLineEdit*>("Text1")->text(), "/srv/queue/");
  auto* share = form.findChild<QCheckBox*>("Check1");
  EXPECT_FALSE(share->isChecked());
  EXPECT_FALSE(share->isEnabled());
  EXPECT_FALSE(form.findChild<QLabel*>("Label4")->isEnabled());
  EXPECT_EQ(form.findChild<QLabel*>("Label3")->text(),
            "- Keldroma Server Datebase\n- Reports\n- Task Files\n- Additional Files");
  form.show();
  form.findChild<QPushButton*>("Command3")->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(ServPath(), "/srv/queue/");
  EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(QueueFolderDialogTest, StartUpWaitsForTheDialogOnlyWhenTheQueueFolderIsMissing) {
  int shown = 0;
  const std::string folder = root + "/StartQueue";
  // Queues the operator's answer. The zero timer fires inside the event loop of the modal dialog,
  // while RunQueueShareDialog is still waiting. When no dialog opens, the callback finds no modal
  // widget and leaves the count as it was.
  const auto answer = [&] {
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      ++shown;
      modal->findChild<QLineEdit*>("Text1")->setText(QString::fromStdString(folder));
      modal->findChild<QPushButton*>("Command2")->click();
    });
  };
  paths.QueuePath = root + "/missing/";
  answer();
  RunQueueShareDialog(settings, paths, &boxes);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ServPath(), folder + "/");

  // The root is no queue folder, though it is there.
  paths.QueuePath = "/";
  answer();
  RunQueueShareDialog(settings, paths, &boxes);
  EXPECT_EQ(shown, 2);

  // This folder exists because the first round created it.
  paths.QueuePath = folder + "/";
  answer();
  RunQueueShareDialog(settings, paths, &boxes);
  // No dialog loop ran this time, so the queued answer is still pending. Running it here proves
  // that no dialog was open, and uses it up before the locals it refers to are gone.
  QApplication::processEvents();
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace k5::test
