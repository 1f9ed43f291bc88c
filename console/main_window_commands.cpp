// The main window's menus, toolbar and task-list popup, and the commands behind them.
#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <exception>

#include "console/about_box.h"
#include "console/log_viewer.h"
#include "console/main_window.h"
#include "console/queue_views.h"
#include "console/task_properties_window.h"
#include "console/task_tree.h"
#include "console/trouble_ticket.h"
#include "core/folders/queue_folder.h"
#include "core/server.h"
#include "core/startup/settings_keys.h"
#include "core/store/store_fields.h"
#include "engine/steps/task_hold.h"

namespace k5 {

namespace {

// The length is passed explicitly because a string_view need not end in a null character. The
// bytes are decoded as UTF-8.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One entry of the toolbar table, in display order. The views point at string literals, so they
// stay valid for the whole run.
struct ToolbarButtonSpec {
  std::string_view caption;
  // Ties the button to the rest of the window: it names the entry in toolbarButtons_, ends the
  // object name and selects the branch in Toolbar1_ButtonClick. It often differs from the caption;
  // the button captioned "Hold" has the key "Pause". A key renamed here must be renamed in those
  // places too, as the at() lookups throw for an unknown one.
  std::string_view key;
  std::string_view tooltip;
  std::string_view image;
};

// An empty key stands for a separator.
constexpr ToolbarButtonSpec kToolbarButtons[] = {
    {"Resume", "Run", "Resume Task", "run"},
    {"Hold", "Pause", "Hold Task", "hold"},
    {},
    {"Cancel", "Stop", "Cancel Task", "stop"},
    {},
    {"Previous", "Previous", "Previous Task", "prev"},
    {"Next", "Next", "Next Task", "next"},
    {},
    {"Prop", "Prop", "Task's Properties", "prop"},
    {"Refresh", "Refresh", "Refresh View", "ref"},
    {},
    {"Start", "StartQ", "Start Queue", "runq"},
    {"Stop", "StopQ", "Stop Queue", "stopq"},
};

// Buttons 1080 twips wide would not all fit in one row of the window's default width; the
// captions stand under the images, each button as wide as its caption.
constexpr double kButtonHeight = 390;
// In pixels, unlike the button height above, which is in twips and converted before use.
constexpr int kToolbarImageSize = 20;

}  // namespace

// Fills the menu bar and keeps pointers only to the actions that are enabled and disabled later.
// It needs views_ to exist already, because the task list's double click is connected at the end,
// and it must run before ApplyCommandStates or OnQueueState, which use those pointers unchecked.
void MainWindow::BuildMenus() {
  const auto addItem = [this](QMenu* menu, const char* name, const char* caption,
                              const QKeySequence& shortcut, void (MainWindow::*handler)()) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // The lambda drops the checked flag that triggered carries, so the handlers can be plain
    // members without parameters.
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  const auto addView = [this](QMenu* menu, const char* name, const char* caption,
                              const QKeySequence& shortcut, std::string_view node) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // The lambda keeps only a view of the node key, not a copy. That holds because the callers
    // pass string literals; a key built at run time would dangle by the time the item is clicked.
    connect(action, &QAction::triggered, this, [this, node] { ShowView(node); });
  };

  mnuFile = menuBar()->addMenu(QStringLiteral("&Server"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuFileStartQ = addItem(mnuFile, "mnuFileStartQ", "&Start Queue",
                          QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::mnuFileStartQ_Click);
  mnuFileStopQ = addItem(mnuFile, "mnuFileStopQ", "Sto&p Queue", QKeySequence(Qt::CTRL | Qt::Key_T),
                         &MainWindow::mnuFileStopQ_Click);
  // The menu starts out in the state of a stopped queue: Start enabled, Stop disabled.
  // BuildToolbar does the same for its buttons, and OnQueueState changes both from then on.
  mnuFileStopQ->setEnabled(false);
  mnuFile->addSeparator();
  // Without the hook the item and its separator are left out, so no dead entry shows.
  if (options_.queueFolderDialog) {
    addItem(mnuFile, "mnuFileFolder", "Set &Queue Folder", {}, &MainWindow::mnuFileFolder_Click);
    mnuFile->addSeparator();
  }
  addItem(mnuFile, "mnuFileExit", "E&xit", {}, &MainWindow::mnuFileExit_Click);

  mnuControls = menuBar()->addMenu(QStringLiteral("&Task"));
  mnuControls->setObjectName(QStringLiteral("mnuControls"));
  mnuControlsReady =
      addItem(mnuControls, "mnuControlsReady", "&Resume", QKeySequence(Qt::CTRL | Qt::Key_R),
              &MainWindow::mnuControlsReady_Click);
  mnuControlsHold = addItem(mnuControls, "mnuControlsHold", "&Hold",
                            QKeySequence(Qt::CTRL | Qt::Key_H), &MainWindow::mnuControlsHold_Click);
  mnuControlsCancel = addItem(mnuControls, "mnuControlsCancel", "&Cancel", {},
                              &MainWindow::mnuControlsCancel_Click);
  mnuControls->addSeparator();
  // Stands in the Task menu despite its name, and so also appears in the popup that
  // ListView1_MouseUp opens from that menu.
  mnuViewStepWin = addItem(mnuControls, "mnuViewStepWin", "&Properties",
                           QKeySequence(Qt::CTRL | Qt::Key_P), &MainWindow::mnuViewStepWin_Click);

  mnuView = menuBar()->addMenu(QStringLiteral("&View"));
  mnuView->setObjectName(QStringLiteral("mnuView"));
  addItem(mnuView, "mnuViewLog", "Server &Log", QKeySequence(Qt::CTRL | Qt::Key_L),
          &MainWindow::mnuViewLog_Click);
  mnuView->addSeparator();
  mnuViewRefresh = addItem(mnuView, "mnuViewRefresh", "&Refresh", QKeySequence(Qt::Key_F5),
                           &MainWindow::mnuViewRefresh_Click);
  mnuView->addSeparator();
  addView(mnuView, "mnuViewAll", "&All Tasks", QKeySequence(Qt::CTRL | Qt::Key_A), "Jobs");
  addView(mnuView, "mnuViewRun", "R&unning Tasks", {}, "Running");
  addView(mnuView, "mnuViewReady", "R&eady Tasks", {}, "Ready");
  addView(mnuView, "mnuViewWait", "&Waiting Tasks", {}, "Waiting");
  addView(mnuView, "mnuViewCom", "&Complete Tasks", {}, "Complete");
  if (options_.optionsDialog) {
    mnuView->addSeparator();
    addItem(mnuView, "mnuViewProp", "&Options", QKeySequence(Qt::CTRL | Qt::Key_O),
            &MainWindow::mnuViewProp_Click);
  }

  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  addItem(mnuHelp, "mnuHelpContents", "&Contents", QKeySequence(Qt::Key_F1),
          &MainWindow::mnuHelpContents_Click);
  addItem(mnuHelp, "mnuHelpSupport", "Keldroma &Support", {}, &MainWindow::mnuHelpSupport_Click);
  mnuHelp->addSeparator();
  addItem(mnuHelp, "mnuHelpAbout", "&About Keldroma Server", {}, &MainWindow::mnuHelpAbout_Click);

  // A double click runs the same handler as the Properties item, so it works on the selected row
  // and not on the index the signal carries.
  connect(&views_->taskListView(), &QAbstractItemView::doubleClicked, this,
          [this] { mnuViewStepWin_Click(); });
}

// Turns the button table into actions, left to right, and records each in toolbarButtons_ under
// its key. Toolbar1 and views_ must exist first, the latter for the icons.
void MainWindow::BuildToolbar() {
  Toolbar1->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
  Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Toolbar1->setMovable(false);
  Toolbar1->setFloatable(false);
  // At 96 dpi a pixel is 15 twips, so 390 twips correspond to 26 pixels.
  const int buttonHeight = twips_.ToPixelsY(kButtonHeight);
  for (const ToolbarButtonSpec& entry : kToolbarButtons) {
    if (entry.key.empty()) {
      Toolbar1->addSeparator();
      continue;
    }
    QAction* button =
        Toolbar1->addAction(views_->icons().ToolbarIcon(entry.image), ToQString(entry.caption));
    button->setObjectName(QStringLiteral("Toolbar1_") + ToQString(entry.key));
    button->setToolTip(ToQString(entry.tooltip));
    // Only a minimum, so a button can still grow to fit the caption under its image.
    // widgetForAction can return null, hence the test.
    if (QWidget* widget = Toolbar1->widgetForAction(button)) widget->setMinimumHeight(buttonHeight);
    const std::string key(entry.key);
    connect(button, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    // emplace keeps the first entry when a key repeats, so the keys in the table have to be
    // unique.
    toolbarButtons_.emplace(key, button);
  }
  toolbarButtons_.at("StopQ")->setEnabled(false);
}

// The map's transparent comparator lets find take the string_view without building a std::string.
QAction* MainWindow::ToolbarButton(std::string_view key) const {
  const auto found = toolbarButtons_.find(key);
  return found == toolbarButtons_.end() ? nullptr : found->second;
}

// Copies commandStates_ to the menu items and their toolbar twins, so that both ways to a command
// agree: resume drives the Resume item and the "Run" button, hold the Hold item and "Pause".
// Previous and Next have buttons only. The start and stop commands are left out, as they follow
// the queue and not the selected task.
void MainWindow::ApplyCommandStates() {
  mnuControlsReady->setEnabled(commandStates_.resume);
  mnuControlsHold->setEnabled(commandStates_.hold);
  mnuControlsCancel->setEnabled(commandStates_.cancel);
  mnuViewStepWin->setEnabled(commandStates_.properties);
  mnuViewRefresh->setEnabled(commandStates_.refresh);
  toolbarButtons_.at("Previous")->setEnabled(commandStates_.previous);
  toolbarButtons_.at("Next")->setEnabled(commandStates_.next);
  toolbarButtons_.at("Run")->setEnabled(commandStates_.resume);
  toolbarButtons_.at("Pause")->setEnabled(commandStates_.hold);
  toolbarButtons_.at("Stop")->setEnabled(commandStates_.cancel);
  toolbarButtons_.at("Refresh")->setEnabled(commandStates_.refresh);
  toolbarButtons_.at("Prop")->setEnabled(commandStates_.properties);
}

// Brings the window in line with a queue that has started or stopped: first the timer, then the
// start and stop commands in menu and toolbar, then the status bar.
void MainWindow::OnQueueState(bool started) {
  if (started) {
    Timer1.start();
  } else {
    Timer1.stop();
  }
  const QueueCommandStates states = QueueCommands(started);
  mnuFileStartQ->setEnabled(states.start);
  mnuFileStopQ->setEnabled(states.stop);
  toolbarButtons_.at("StartQ")->setEnabled(states.start);
  toolbarButtons_.at("StopQ")->setEnabled(states.stop);
  RefBar();
}

// As a cancel, a hold and its resume are on disk before the command ends.
void MainWindow::mnuControlsReady_Click() {
  if (const std::optional<std::string> key = views_->SelectedTaskKey()) {
    // The queue is saved only when the call reports true; otherwise the command writes nothing.
    if (ReleaseTaskHold(engine_.commands(), *key)) engine_.SaveChanges();
  }
}

void MainWindow::mnuControlsHold_Click() {
  if (const std::optional<std::string> key = views_->SelectedTaskKey()) {
    if (SetTaskHold(engine_.commands(), *key)) engine_.SaveChanges();
  }
}

// Cancels the selected task after a question whose default is Yes. Exceptions are caught here
// because Qt does not support throwing out of a slot.
void MainWindow::mnuControlsCancel_Click() {
  try {
    const std::optional<std::string> key = views_->SelectedTaskKey();
    if (!key) return;
    if (!AskYesNo("Are you sure you want to cancel \"" + *key + "\" task?", MessageIcon::kQuestion,
                  kAppTitle, true)) {
      return;
    }
    QueueLists& lists = server_.lists();
    // The key was read before the question, so the row is looked up again after the answer. If it
    // has gone meanwhile, the command ends without writing to it.
    if (!lists.ListItemExists(kTaskStore, *key)) return;
    // A stopped repeating task is run again only while this is "1".
    lists.WIN(kTaskStore, *key, field::kRepCancel, "0");
    // Comes after the write above, so the cancel already finds the repeat field at "0".
    CancelTaskIfExists(engine_.commands(), *key);
  } catch (const std::exception&) {
  }
}

void MainWindow::mnuViewStepWin_Click() {
  const std::optional<std::string> key = views_->SelectedTaskKey();
  if (!key) {
    ShowMessage("No Task Selected!", MessageIcon::kInformation, kAppTitle);
    return;
  }
  // The window lives on the stack and exec blocks until it is closed, so the references and the
  // captured this stay valid for as long as it can use them.
  TaskPropertiesWindow properties({.lists = server_.lists(),
                                   .clock = server_.clock(),
                                   .view = *this,
                                   .setTaskPriority =
                                       [this](const std::string& taskKey, int32_t priority) {
                                         return engine_.control().SetTaskPriority(taskKey,
                                                                                  priority);
                                       }},
                                  this);
  properties.PropKey(*key);
  properties.exec();
  // Its edits are on disk once the window is closed; with none, nothing is written.
  engine_.SaveChanges();
}

void MainWindow::mnuViewLog_Click() {
  LogViewer log(server_.log().FilePath(), server_.clock(), this);
  log.exec();
}

void MainWindow::mnuViewProp_Click() {
  if (!options_.optionsDialog) return;
  // Saved before the dialog opens, so that whatever the options change about the columns comes
  // after the saving.
  SaveColumnWidths();
  options_.optionsDialog(*this);
}

void MainWindow::mnuHelpSupport_Click() {
  // lastFolder_ belongs to the main window and not to the form, because each form is gone once its
  // exec returns.
  TroubleTicketForm support(server_.settings(), *this, lastFolder_, this);
  support.exec();
}

void MainWindow::mnuHelpAbout_Click() {
  AboutBox about(server_.settings(), *this, this);
  about.exec();
}

// Start and stop only pass the request to the engine; the enabled states are set in OnQueueState,
// not here.
void MainWindow::mnuFileStartQ_Click() { engine_.QSS(true); }

void MainWindow::mnuFileStopQ_Click() { engine_.QSS(false); }

// Moves the running queue to another folder. The dialog returns no result, so the steps after it
// also run when nothing was chosen. The new folder is loaded and checked on a copy, and the
// server's paths are replaced only when both succeed.
void MainWindow::mnuFileFolder_Click() {
  if (!options_.queueFolderDialog) return;
  QueuePaths& paths = server_.paths();
  // A full copy, since paths refers to the server's own object and the dialog may change it.
  const QueuePaths before = paths;
  options_.queueFolderDialog(*this);
  SettingsStore& settings = server_.settings();
  // Tried on a copy: a folder that cannot be used leaves the queue where it is, with its
  // unsaved changes and running steps, also for the next start.
  QueuePaths chosen = paths;
  // The folders are checked only if the path could be loaded, as the second call is skipped when
  // the first fails.
  if (!LoadQueuePath(chosen, settings, *this, server_.log()) ||
      !CheckQueueFolders(chosen, settings, *this, server_.log(), server_.clock())) {
    paths = before;
    // The dialog has already saved its choice, so the old setting is written back; otherwise the
    // next start would try the rejected folder.
    WriteSetting(settings, setting::kServPath, before.ServPathSetting);
    ShowMessage("Cannot change queue folder.\n\nThe queue stays in \"" + before.QueuePath + "\".",
                MessageIcon::kExclamation, kAppTitle);
    return;
  }
  // Plain concatenation, so QueuePath must end in a slash: "D:/q/" gives "D:/q/$InQ/" here and
  // "D:/q/$Data/" below.
  chosen.InQueuePath = chosen.QueuePath + "$InQ/";
  chosen.CheckedQueuePath = chosen.QueuePath;
  chosen.DataPath = chosen.QueuePath + "$Data/";
  paths = chosen;
  server_.log().SetDataPath(paths.DataPath);
  // Must stay last, when the server's paths and the log already point to the new folder.
  engine_.SaveQueueDatabase();
}

void MainWindow::mnuFileExit_Click() { RequestClose(CloseReason::kProgram); }

void MainWindow::mnuViewRefresh_Click() { views_->RefreshMainView(); }

void MainWindow::ShowView(std::string_view nodeKey) {
  try {
    views_->ShowView(nodeKey);
  } catch (const std::exception&) {
  }
}

// Answers two failures separately: no help file set or present, and a file the desktop could not
// open.
void MainWindow::mnuHelpContents_Click() {
  const std::string& helpFile = server_.startup().helpFile;
  const QString path = QString::fromStdString(helpFile);
  if (helpFile.empty() || !QFileInfo::exists(path)) {
    ShowMessage("Unable to display Help Contents. There is no Help associated with this project.",
                MessageIcon::kInformation, windowTitle().toStdString());
    return;
  }
  // fromLocalFile builds a proper file URL, so characters such as # in the path are not read as
  // URL syntax.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    ShowMessage("The help file \"" + helpFile + "\" could not be opened.", MessageIcon::kNone,
                kAppTitle);
  }
}

// Sends a button's key to the matching menu handler, so both ways share one implementation.
// Previous and Next have no menu item and are handled here.
void MainWindow::Toolbar1_ButtonClick(std::string_view key) {
  const int rows = server_.lists().taskList().RowCount();
  const int selected = views_->SelectedTaskPosition();
  // Positions count from 1, and 0 means no selection. Buttons that act on a task end here without
  // one, so "Prop" stays silent where the menu item shows a message. Refresh and the queue buttons
  // work on an empty list too.
  if (key != "Refresh" && key != "StartQ" && key != "StopQ" && (rows == 0 || selected == 0)) {
    return;
  }
  if (key == "Run") {
    mnuControlsReady_Click();
  } else if (key == "Stop") {
    mnuControlsCancel_Click();
  } else if (key == "Pause") {
    mnuControlsHold_Click();
  } else if (key == "Previous") {
    // No wrapping at the ends: with 5 rows, position 3 moves to 2, while 1 stays. Next likewise
    // stops at 5.
    if (rows >= 2 && selected != 1) views_->ClickTaskRow(selected - 1);
  } else if (key == "Next") {
    if (rows >= 2 && selected != rows) views_->ClickTaskRow(selected + 1);
  } else if (key == "Prop") {
    mnuViewStepWin_Click();
  } else if (key == "Refresh") {
    mnuViewRefresh_Click();
  } else if (key == "StartQ") {
    mnuFileStartQ_Click();
  } else if (key == "StopQ") {
    mnuFileStopQ_Click();
  }
  // Reached even when the branch above changed nothing, as with Previous on the first row, but not
  // after the early return.
  RefreshMainView();
}

void MainWindow::ListView1_MouseUp(Qt::MouseButton button, const QPoint& position) {
  if (button != Qt::RightButton) return;
  try {
    QTreeView& list = views_->taskListView();
    const QModelIndex row = list.indexAt(position);
    // A click below the last row hits no item and opens no menu.
    if (!row.isValid()) return;
    // Qt counts rows from 0 and the views from 1, so the top row, 0, is selected as 1.
    views_->SelectTaskRow(row.row() + 1);
    // The menu shows what may be done with the row it was opened on.
    MC();
    // The position is relative to the viewport, not to the list with its header, so the viewport
    // has to do the mapping. popup returns at once, which works because the menu is a lasting
    // member of the window.
    mnuControls->popup(list.viewport()->mapToGlobal(position));
  } catch (const std::exception&) {
  }
}

}  // namespace k5
