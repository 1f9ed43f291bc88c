/*
 * Takes the main window through its load, its commands and its close, over a real server and files
 * in a private home. A test loads a form, puts tasks straight into the stores, calls a handler or
 * triggers an action, and then compares the stores in memory, the queue files on disk and the
 * boxes that were shown. A modal box blocks the call that opens it, so its answerer or closer must
 * be set up before that call. Loading a second form reads the queue back from disk, which shows
 * what was really saved.
 */
#include "console/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <string>
#include <vector>

#include "console/queue_views.h"
#include "console/splash_screen.h"
#include "console/status_bar.h"
#include "console/task_tree.h"
#include "core/dates/date_texts.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "tests/console/main_window_fixture.h"
#include "tests/support/controls_fit.h"
#include "tests/support/file_text.h"
#include "tests/support/reloaded_queue.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Button = QMessageBox::StandardButton;

// Lets the event loop run for a while, as an operator who takes time to answer.
void RunEventsFor(std::chrono::milliseconds duration) {
  // A nested loop and not a sleep, so that timers go on firing meanwhile, among them the one by
  // which a message box answers itself.
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

// Records each text the splash screen's progress line paints.
class PaintedTexts final : public QObject {
 public:
  // The label is held by reference and must outlive this object; in the test below the splash
  // screen is declared first and so goes last.
  explicit PaintedTexts(QLabel& label) : label_(label) { label.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    // Repaints of an unchanged text count once. The text is read when the paint arrives, so one
    // that is set and replaced before a paint is not recorded.
    if (event->type() == QEvent::Paint &&
        (texts.empty() || texts.back() != label_.text().toStdString())) {
      texts.push_back(label_.text().toStdString());
    }
    // The event is passed on, so the label still paints itself.
    return false;
  }
  std::vector<std::string> texts;

 private:
  QLabel& label_;
};

class MainWindowTest : public test::MainWindowFixture {
 protected:
  // There is no check for a missing timer: the name must be that of a timer under the current
  // form, and the reference ends with that form.
  QTimer& Timer(const char* name) { return *form->findChild<QTimer*>(name); }
  // Jobs.dat as the queue on disk in that folder holds it, its journal applied.
  std::string JobsFile(const std::string& queueFolder) const {
    // Reads the folder afresh at each call, so the text shows what reached the disk and not what
    // the server holds in memory.
    return test::ReloadedQueue(test::QueueFolderPaths(queueFolder)).JobsText();
  }
};

TEST_F(MainWindowTest, CarriesTheCaptionAndComesForwardWhenMinimised) {
  // Caption and activation work before any load, so the form is only made.
  MainWindow& window = MakeForm();
  EXPECT_EQ(window.windowTitle().toStdString(), "Keldroma Rovavudu Vidire 2.1");
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  window.ActivateFromOtherInstance();
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(MainWindowTest, AtTheDefaultPlacementEveryToolbarButtonShowsAndEveryTextFits) {
  MainWindow& window = LoadForm();
  window.show();
  QApplication::processEvents();
  auto& toolbar = *window.findChild<QToolBar*>("Toolbar1");
  for (const char* key :
       {"Run", "Pause", "Stop", "Previous", "Next", "Prop", "Refresh", "StartQ", "StopQ"}) {
    // The action may exist without being on the toolbar; the result is then null, and the
    // assertion stops the test before it is used.
    const QWidget* button = toolbar.widgetForAction(window.ToolbarButton(key));
    ASSERT_NE(button, nullptr) << key;
    // A toolbar hides the buttons that do not fit its width, so this also checks that the default
    // width is enough for all of them.
    EXPECT_TRUE(button->isVisible()) << key << " is not on the toolbar";
  }
  EXPECT_EQ(window.font().pointSize(), 8);
  EXPECT_TRUE(test::ControlsFit(window));
}

TEST_F(MainWindowTest, LoadReadiesAnEmptyQueueAndShowsItsProgressInOrder) {
  MainWindow& window = MakeForm();
  SplashScreen splash;
  splash.show();
  // Attached before the load starts, so that the first progress text is caught too.
  PaintedTexts painted(*splash.findChild<QLabel*>("LabStat"));
  ASSERT_TRUE(window.Form_Load(&splash));

  // The whole list is compared, so a step that is missing, repeated later or out of order fails
  // the test.
  EXPECT_EQ(painted.texts, (std::vector<std::string>{"Creating Objects...", "Loading Settings...",
                                                     "Loading Database...", "Loading Tree...",
                                                     "Loading Info..."}));
  const QueuePaths& paths = server->paths();
  EXPECT_EQ(paths.QueuePath, queuePath);
  EXPECT_EQ(paths.CheckedQueuePath, queuePath);
  EXPECT_EQ(paths.InQueuePath, queuePath + "$InQ/");
  EXPECT_EQ(paths.DataPath, queuePath + "$Data/");
  // The fixture made only the queue folder itself; these subfolders come from the load.
  for (const char* folder : {"$InQ", "$JobQ", "$JobR", "$Data"}) {
    EXPECT_TRUE(fs::is_directory(queuePath + folder)) << folder;
  }
  EXPECT_EQ(window.views().tree().SelectedKey(), "Jobs");
  EXPECT_EQ(Timer("Timer1").interval(), 2000);
  EXPECT_EQ(Timer("Timer3").interval(), 2000);
  EXPECT_TRUE(Timer("Timer3").isActive());
  EXPECT_TRUE(Timer("Timer1").isActive());
  EXPECT_TRUE(window.engine().QueueStarted());
  EXPECT_EQ(window.statusPanels().PanelText(4).toStdString(), "Queue: Running");
  // Nothing went wrong, so nothing was logged.
  EXPECT_EQ(LogText(), "");
}

TEST_F(MainWindowTest, RunsCutShortByTheLastEndAreUnfinishedAfterTheLoad) {
  LoadForm();
  const std::string held = AddTask(1, "Held", "Running - Hold");
  const std::string running = AddTask(2, "Plain", "Running");
  const std::string waiting = AddTask(3, "Waits", "Waiting");
  // AddTask fills only the stores in memory. Without this save the next form would find no tasks
  // on disk.
  ASSERT_TRUE(form->engine().SaveQueueDatabase());

  MainWindow& restarted = LoadForm();
  EXPECT_EQ(Status(held), "Complete - Unfinished");
  EXPECT_EQ(Status(running), "Complete - Unfinished");
  EXPECT_EQ(Status(waiting), "Waiting");
  // The clock is now the one of the restarted server. It is a fake clock, so the end time of both
  // tasks can be compared exactly with the time of the load.
  const std::string loadTime = FormatTimestamp(clock->now);
  EXPECT_EQ(server->lists().GFL(kTaskStore, held, field::kEnd), loadTime);
  EXPECT_EQ(server->lists().GFL(kTaskStore, running, field::kEnd), loadTime);
  // The task list shows every task of the queue.
  EXPECT_EQ(server->lists().taskList().RowCount(), 3);
  // The count includes the two tasks just turned unfinished as well as the waiting one.
  EXPECT_EQ(restarted.statusPanels().PanelText(1).toStdString(), "All Tasks: 3");
}

TEST_F(MainWindowTest, StartQAndTheDatabaseLoadDecideWhetherTheQueueStarts) {
  struct Case {
    const char* startQ;
    bool damagedDatabase;
    bool started;
  };
  // The queue starts only in the first case: the second has the start setting off, the third has
  // it on but cannot load its database.
  for (const Case& c : {Case{"1", false, true}, Case{"0", false, false}, Case{"1", true, false}}) {
    // Each round begins with an empty folder, so that files of an earlier round do not decide the
    // result.
    fs::remove_all(queuePath);
    fs::create_directories(queuePath);
    WriteSetting("ServerSettings", "StartQ", c.startQ);
    if (c.damagedDatabase) {
      fs::create_directories(queuePath + "$Data");
      test::WriteFileBytes(queuePath + "$Data/Jobs.dat", "not a queue database\r\n");
      test::WriteFileBytes(queuePath + "$Data/Steps.dat", "not a queue database\r\n");
    }
    // The damaged database is reported, and no backup is loaded.
    test::BoxAnswerer answerer({Button::Ok, Button::No, Button::Ok, Button::Ok});
    MainWindow& window = LoadForm();
    EXPECT_EQ(window.engine().QueueStarted(), c.started) << c.startQ << c.damagedDatabase;
    EXPECT_EQ(Timer("Timer1").isActive(), c.started);
    // This timer runs whether or not the queue started; only Timer1 follows the queue.
    EXPECT_TRUE(Timer("Timer3").isActive());
    EXPECT_EQ(window.statusPanels().PanelText(4).toStdString(),
              c.started ? "Queue: Running" : "Queue: Stopped");
  }
}

TEST_F(MainWindowTest, WithoutAUsableQueueFolderTheLoadEndsAfterTheFolderDialog) {
  struct Case {
    bool withDialog;
    bool dialogSetsFolder;
    bool loaded;
  };
  for (const Case& c :
       {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
    // Cleared in each round before the form is made, because a dialog that sets the folder writes
    // to this same setting.
    WriteSetting("ServerSettings", "ServPath", "");
    int dialogs = 0;
    MainWindowOptions options;
    if (c.withDialog) {
      options.runQueueShareDialog = [&] {
        ++dialogs;
        // The dialog hands its choice back through the settings file, so the load has to read the
        // setting again after the dialog ends.
        if (c.dialogSetsFolder) WriteSetting("ServerSettings", "ServPath", queuePath);
      };
    }
    // Two of the three loads must fail, so LoadForm, which expects success, cannot be used here.
    EXPECT_EQ(MakeForm(options).Form_Load(nullptr), c.loaded);
    // One run even when the dialog sets nothing: the load gives up and does not ask again.
    EXPECT_EQ(dialogs, c.withDialog ? 1 : 0);
  }
}

TEST_F(MainWindowTest, AQueueFolderThatCannotBeMadeEndsTheLoadWithTheCheckMessage) {
  // A file where a subfolder must go.
  test::WriteFileBytes(queuePath + "$Data", "in the way");
  test::BoxAnswerer answerer({Button::Ok});
  EXPECT_FALSE(MakeForm().Form_Load(nullptr));
  // Stops the test when no box came, since the next line reads the first one.
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_THAT(answerer.boxes[0].text, HasSubstr("Error occurred while doing directory check!"));
}

TEST_F(MainWindowTest, ClosingWithoutRunningTasksAsksNothingAndSavesTheQueue) {
  LoadForm();
  const std::string waiting = AddTask(1, "Waits", "Waiting");
  const std::string done = AddTask(2, "Done", "Complete");
  int closingStarted = 0;
  QObject::connect(form.get(), &MainWindow::ClosingStarted, [&] { ++closingStarted; });
  test::BoxAnswerer answerer({});
  bool cancel = false;
  // The handler is called directly, so the window itself stays. It reports through its first
  // argument, where true means that the close is called off.
  form->Form_QueryUnload(cancel, CloseReason::kOperator);
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(closingStarted, 1);
  EXPECT_THAT(JobsFile(server->paths().QueuePath), HasSubstr(waiting));
  EXPECT_THAT(JobsFile(server->paths().QueuePath), HasSubstr(done));
  // The close is a checkpoint: the pair itself holds the tasks, not only its journal.
  const std::string pair = test::ReadFileBytes(server->paths().DataPath + "Jobs.dat");
  EXPECT_THAT(pair, HasSubstr(waiting));
  EXPECT_THAT(pair, HasSubstr(done));
}

TEST_F(MainWindowTest, TheCloseQuestionNamesTheRunningTasksAndNoKeepsThemRunning) {
  LoadForm();
  const std::string first = AddTask(1, "First", "Running");
  const std::string second = AddTask(2, "Second", "Running - Hold");
  // A task that is ready but not running; the exact text expected below leaves it out of the
  // question.
  AddTask(3, "Queued", "Ready");
  int cancelled = 0;
  QObject::connect(form.get(), &MainWindow::CloseCancelled, [&] { ++cancelled; });
  test::BoxAnswerer answerer({Button::No});
  // Starts as true, so that the check below also fails when no box opens and the hook never runs.
  bool schedulerRanDuringQuestion = true;
  // Read while the question is on the screen: the scheduler must not start further tasks behind
  // it.
  answerer.beforeAnswer = [&] { schedulerRanDuringQuestion = Timer("Timer1").isActive(); };

  bool cancel = false;
  form->Form_QueryUnload(cancel, CloseReason::kOperator);
  EXPECT_TRUE(cancel);
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].title, "Keldroma Server - Tasks Still Running");
  EXPECT_EQ(answerer.boxes[0].text,
            "The following tasks are currently running:\n\n" + first + "\n\n" + second +
                "\n\nIf you close Keldroma Server all running tasks will be Cancelled.\n\n"
                "Do you still wish to close Keldroma Server?");
  EXPECT_FALSE(schedulerRanDuringQuestion);
  // After a No the scheduler goes on as before the question.
  EXPECT_TRUE(Timer("Timer1").isActive());
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(Status(first), "Running");
  EXPECT_EQ(Status(second), "Running - Hold");
  EXPECT_EQ(LogText(), "");
}

TEST_F(MainWindowTest, YesStopsAndLogsTheTasksStillRunningWhenAnswered) {
  LoadForm();
  const std::string stopped = AddTask(1, "Stopped", "Running");
  const std::string endedMeanwhile = AddTask(2, "Ended", "Running");
  test::BoxAnswerer answerer({Button::Yes});
  // The second task ends by itself while the question is open.
  answerer.beforeAnswer = [&] {
    // Written straight into the store, as a task's own end would change it. The handler must
    // therefore look at the statuses again after the answer and not use the list it asked about.
    server->lists().WIN(kTaskStore, endedMeanwhile, field::kStatus, "Complete");
  };

  bool cancel = false;
  form->Form_QueryUnload(cancel, CloseReason::kOperator);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(Status(stopped), "Complete - Cancelled");
  EXPECT_EQ(Status(endedMeanwhile), "Complete");
  // The closing characters follow the first name at once, so the logged list has to end after that
  // one task.
  EXPECT_THAT(LogText(), HasSubstr("Some running tasks were Cancelled because Keldroma Server "
                                   "was shut down:\n\n" +
                                   stopped + "\n\n\r\n---"));
  EXPECT_THAT(LogText(), Not(HasSubstr(endedMeanwhile)));
  // The cancelled status must be on disk as well, or a restart would find the task still running.
  EXPECT_THAT(JobsFile(server->paths().QueuePath), HasSubstr("Complete - Cancelled"));
}

TEST_F(MainWindowTest, OnlyACloseByTheSystemAnswersTheQuestionByItself) {
  struct Case {
    CloseReason reason;
    bool answersItself;
  };
  int32_t number = 0;
  // Closes by the operator or the program wait for an answer. Those by the session or a signal may
  // have nobody to give one, so they go ahead as if the answer were Yes.
  for (const Case& c : {Case{CloseReason::kOperator, false}, Case{CloseReason::kProgram, false},
                        Case{CloseReason::kSession, true}, Case{CloseReason::kSignal, true}}) {
    MainWindowOptions options;
    // Far shorter than the 100 milliseconds the hook spends below, so the box has ample time to
    // answer itself first.
    options.closeAnswerDelay = std::chrono::milliseconds(10);
    LoadForm(options);
    // All rounds use one queue folder, so a new number and name keep the task keys apart.
    ++number;
    const std::string task = AddTask(number, "Long" + std::to_string(number), "Running");
    // The operator answers No, but only long after the box would have answered itself.
    test::BoxAnswerer answerer({Button::No});
    // When the box closes during this wait, the answerer finds it hidden and clicks nothing, so
    // the No counts only for a box that is still open.
    answerer.beforeAnswer = [] { RunEventsFor(std::chrono::milliseconds(100)); };
    bool cancel = false;
    form->Form_QueryUnload(cancel, c.reason);
    EXPECT_EQ(cancel, !c.answersItself) << static_cast<int>(c.reason);
    EXPECT_EQ(Status(task), c.answersItself ? "Complete - Cancelled" : "Running");
  }
}

TEST_F(MainWindowTest, ASignalClosesTheWindowAndSavesItsPlacement) {
  MainWindowOptions options;
  options.closeAnswerDelay = std::chrono::milliseconds(10);
  MainWindow& window = LoadForm(options);
  const std::string task = AddTask(1, "Long", "Running");
  window.show();
  // A value the window does not save itself, put in after the load, so that the 0 read below must
  // come from the close.
  WriteSetting("StartSet", "WinState", "7");
  // Runs the whole close, question included. There is no answerer here: the call returns because
  // the box answers itself after 10 milliseconds.
  window.RequestClose(CloseReason::kSignal);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Status(task), "Complete - Cancelled");
  EXPECT_EQ(ReadSetting("StartSet", "WinState"), "0");
  // Both timers must stand still after the close, or they would go on working on a queue that was
  // already saved.
  EXPECT_FALSE(Timer("Timer1").isActive());
  EXPECT_FALSE(Timer("Timer3").isActive());
}

// A save that fails in the close tells of it in a notice that waits for nobody: the close of
// a signal or of the end of the session goes ahead, with one box on the screen for all its
// failed saves.
class UnattendedCloseTest : public MainWindowTest,
                            public ::testing::WithParamInterface<CloseReason> {};

TEST_P(UnattendedCloseTest, WithFailingSavesItWaitsForNoBox) {
  MainWindowOptions options;
  options.closeAnswerDelay = std::chrono::milliseconds(10);
  MainWindow& window = LoadForm(options);
  const std::string task = AddTask(1, "Long", "Running");
  window.show();
  // A folder where the database belongs: no save can put its file there.
  std::filesystem::remove(server->paths().DataPath + "Jobs.dat");
  // The inner folder keeps the outer one from being empty, so a save can neither write to that
  // name nor move a finished file over it.
  std::filesystem::create_directories(server->paths().DataPath + "Jobs.dat/in-the-way");
  // More answers than the one question needs, so that an unexpected modal box is recorded and
  // fails the check below and does not block the test.
  test::BoxAnswerer answerer({Button::Ok, Button::Ok, Button::Ok, Button::Ok});
  window.RequestClose(GetParam());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Status(task), "Complete - Cancelled");
  // The only box that held the close up was its question, which answered itself.
  for (const test::BoxAnswerer::Box& box : answerer.boxes) {
    EXPECT_EQ(box.title, "Keldroma Server - Tasks Still Running") << box.text;
  }
  std::vector<QMessageBox*> notices;
  // The answerer looks only at the active modal widget, so a notice that blocks nobody has to be
  // looked for among the top-level windows.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    // Hidden boxes are left out, so one that was already closed is not counted.
    if (box != nullptr && box->isVisible()) notices.push_back(box);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_THAT(notices[0]->text().toStdString(),
              HasSubstr("Error occurred while saving the Keldroma Server Queue Database!"));
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while saving the Keldroma Server Queue"));
}

INSTANTIATE_TEST_SUITE_P(Reasons, UnattendedCloseTest,
                         ::testing::Values(CloseReason::kSignal, CloseReason::kSession),
                         [](const ::testing::TestParamInfo<CloseReason>& reason) {
                           // Test names may hold only letters and digits, so the reason is spelled
                           // out. With two values in the suite, whatever is not the signal is the
                           // session's end.
                           return reason.param == CloseReason::kSignal ? "Signal" : "SessionEnd";
                         });

// As a cancel, a hold and its resume are on disk once the command ends.
TEST_F(MainWindowTest, HoldAndResumeFromTheMenuAreSaved) {
  LoadForm();
  const std::string task = AddTask(1, "Waits", "Waiting");
  // Rows are counted from 1 here, so this selects the only task; the menu commands then act on it.
  form->views().ClickTaskRow(1);
  form->mnuControlsHold_Click();
  EXPECT_THAT(JobsFile(server->paths().QueuePath), HasSubstr("<STATUS>Waiting - Hold</STATUS>"));
  form->mnuControlsReady_Click();
  EXPECT_THAT(JobsFile(server->paths().QueuePath), HasSubstr("<STATUS>Waiting</STATUS>"));
}

TEST_F(MainWindowTest, ServerExitAsksWithoutAnsweringByItself) {
  MainWindowOptions options;
  options.closeAnswerDelay = std::chrono::milliseconds(10);
  MainWindow& window = LoadForm(options);
  AddTask(1, "Long", "Running");
  window.show();
  test::BoxAnswerer answerer({Button::No});
  // Ten times the answer delay: if this kind of close could answer itself, the box would be gone
  // before the No is clicked and the window would close.
  answerer.beforeAnswer = [] { RunEventsFor(std::chrono::milliseconds(100)); };
  // The call returns only after the question is answered, so the checks can follow at once.
  window.findChild<QAction*>("mnuFileExit")->trigger();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(answerer.boxes.size(), 1u);
}

TEST_F(MainWindowTest, TheCancelQuestionCancelsOnlyOnYes) {
  LoadForm();
  const std::string task = AddTask(1, "Waits", "Waiting");
  form->views().ClickTaskRow(1);
  {
    // The block ends this answerer before the next one starts, so that only one of them watches
    // for boxes.
    test::BoxAnswerer answerer({Button::No});
    form->mnuControlsCancel_Click();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "Are you sure you want to cancel \"" + task + "\" task?");
    EXPECT_EQ(answerer.boxes[0].title, "Keldroma Rovavudu Vidire");
    EXPECT_EQ(Status(task), "Waiting");
    // AddTask wrote this 1. A refused cancel leaves it alone, and the confirmed one below turns it
    // to 0.
    EXPECT_EQ(server->lists().GFL(kTaskStore, task, field::kRepCancel), "1");
  }
  test::BoxAnswerer answerer({Button::Yes});
  form->mnuControlsCancel_Click();
  EXPECT_EQ(Status(task), "Complete - Cancelled");
  EXPECT_EQ(server->lists().GFL(kTaskStore, task, field::kRepCancel), "0");
}

TEST_F(MainWindowTest, TheQueueFolderCommandKeepsTheOldFolderWhenTheNewOneCannotBeUsed) {
  std::string chosen;
  MainWindowOptions options;
  // As the dialog does it: the setting, and the chosen folder kept in the paths.
  options.queueFolderDialog = [&](MainWindow& owner) {
    EXPECT_EQ(&owner, form.get());
    // The variable is captured by reference, so each run of the command takes the folder chosen at
    // that moment.
    WriteSetting("ServerSettings", "ServPath", chosen);
    server->paths().ServPathSetting = chosen;
  };
  LoadForm(options);
  const std::string task = AddTask(1, "Waits", "Waiting");
  QAction* command = form->findChild<QAction*>("mnuFileFolder");
  ASSERT_NE(command, nullptr);
  // A copy, because the command changes the server's paths in place and a reference would show the
  // new values.
  const QueuePaths before = server->paths();

  // This folder is never made, so the change must be refused.
  chosen = home.root() + "/missing";
  test::BoxAnswerer refused({Button::Ok});
  command->trigger();
  ASSERT_EQ(refused.boxes.size(), 1u);
  EXPECT_EQ(refused.boxes[0].text,
            "Cannot change queue folder.\n\nThe queue stays in \"" + queuePath + "\".");
  EXPECT_EQ(server->paths().QueuePath, before.QueuePath);
  EXPECT_EQ(server->paths().DataPath, before.DataPath);
  // The dialog had already overwritten this value and the stored setting; both must be put back,
  // or the next start would look in the missing folder.
  EXPECT_EQ(server->paths().ServPathSetting, before.ServPathSetting);
  EXPECT_EQ(ReadSetting("ServerSettings", "ServPath"), before.ServPathSetting);
  EXPECT_EQ(Status(task), "Waiting");

  const std::string moved = home.root() + "/moved/";
  fs::create_directories(moved);
  chosen = moved;
  // The same command and the same form, now with a folder that exists.
  command->trigger();
  const QueuePaths& after = server->paths();
  EXPECT_EQ(after.QueuePath, moved);
  EXPECT_EQ(after.CheckedQueuePath, moved);
  EXPECT_EQ(after.InQueuePath, moved + "$InQ/");
  EXPECT_EQ(after.DataPath, moved + "$Data/");
  // The log moves with the queue, so later entries go to the new folder.
  EXPECT_EQ(server->log().FilePath(), moved + "$Data/SrvLog.txt");
  // The queue in memory is carried over to the new folder, not replaced by an empty one.
  EXPECT_THAT(JobsFile(moved), HasSubstr(task));
  // The new folder starts with a checkpoint: its pair holds the queue.
  EXPECT_THAT(test::ReadFileBytes(moved + "$Data/Jobs.dat"), HasSubstr(task));
}

TEST_F(MainWindowTest, TheQueueFolderCommandIsThereOnlyWithItsDialog) {
  LoadForm();
  // The fixture's default options hold no folder dialog, and without one the menu entry is not
  // created at all.
  EXPECT_EQ(form->findChild<QAction*>("mnuFileFolder"), nullptr);
}

// Closes the modal dialog that opens next and records its title and owner.
class DialogCloser final : public QObject {
 public:
  DialogCloser() {
    connect(&poll_, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // A message box is a dialog too; it is left open here, since its answers belong to
      // BoxAnswerer.
      if (dialog == nullptr || qobject_cast<QMessageBox*>(dialog) != nullptr) return;
      title = dialog->windowTitle().toStdString();
      owner = dialog->parentWidget();
      // Ends the dialog's own event loop, so that the call that opened it returns to the test.
      dialog->reject();
    });
    poll_.start(5);
  }
  std::string title;
  QWidget* owner = nullptr;

 private:
  QTimer poll_;
};

TEST_F(MainWindowTest, CommandsOpenTheirWindowsModallyOverTheMainWindow) {
  MainWindow& window = LoadForm();
  const std::string task = AddTask(1, "Shown", "Waiting");
  struct Case {
    const char* action;
    std::string title;
  };
  // The step window carries the task's key as its title; the other titles are fixed.
  for (const Case& c : {Case{"mnuViewStepWin", task}, Case{"mnuViewLog", "Keldroma Server Log"},
                        Case{"mnuHelpSupport", "Keldroma Support"},
                        Case{"mnuHelpAbout", "About Keldroma Rovavudu Vidire"}}) {
    // A new closer for each command, so that a title left from the one before cannot pass for a
    // dialog that did not open.
    DialogCloser closer;
    window.findChild<QAction*>(c.action)->trigger();
    EXPECT_EQ(closer.title, c.title) << c.action;
    EXPECT_EQ(closer.owner, &window) << c.action;
  }
}

TEST_F(MainWindowTest, PropertiesWithoutASelectedTaskSaySo) {
  LoadForm();
  test::BoxAnswerer answerer({Button::Ok});
  // The toolbar button stays silent without a selection. The only answer is still unused at this
  // point, so a box opened here would be recorded.
  form->Toolbar1_ButtonClick("Prop");
  EXPECT_TRUE(answerer.boxes.empty());
  form->mnuViewStepWin_Click();
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text, "No Task Selected!");
  EXPECT_EQ(answerer.boxes[0].title, "Keldroma Rovavudu Vidire");
}

TEST_F(MainWindowTest, TheOptionsCommandSavesTheColumnWidthsFirst) {
  // Without an options dialog the menu entry does not exist; the second load below supplies one.
  EXPECT_EQ(LoadForm().findChild<QAction*>("mnuViewProp"), nullptr);
  std::string widthWhenShown;
  MainWindowOptions options;
  options.optionsDialog = [&](MainWindow& owner) {
    EXPECT_EQ(&owner, form.get());
    // Read while the dialog is being shown, so the value proves that the widths were saved before
    // it and not after.
    widthWhenShown = ReadSetting("Settings", "JobName");
  };
  LoadForm(options);
  // Overwrites the stored width after the load, so that the 1440 expected below can only come from
  // the save made by the command.
  WriteSetting("Settings", "JobName", "1");
  form->findChild<QAction*>("mnuViewProp")->trigger();
  EXPECT_EQ(widthWhenShown, "1440");
}

TEST_F(MainWindowTest, HelpWithoutAHelpFileSaysSo) {
  MainWindow& window = LoadForm();
  test::BoxAnswerer answerer({Button::Ok});
  // The fixture names a help file in its private home but does not create it, so the command finds
  // nothing to open.
  window.findChild<QAction*>("mnuHelpContents")->trigger();
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].text,
            "Unable to display Help Contents. There is no Help associated with this project.");
  EXPECT_EQ(answerer.boxes[0].title, "Keldroma Rovavudu Vidire 2.1");
}

}  // namespace
}  // namespace k5
