/*
 * Runs the server's main window: it builds and lays out the controls, loads the queue, ticks the
 * engine with two timers and guards closing. The constructor only connects the parts; Form_Load
 * then sets the paths and loads classes, database, tree and list. Layout goes through
 * SizeControls, which measures in twips, lets LayOutFrame compute the places and turns them into
 * pixels. Closing runs from closeEvent through Form_QueryUnload, which saves and may refuse, to
 * Form_Unload, which stores the placement and stops the timers.
 */
#include "console/main_window.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "console/etched_line.h"
#include "console/form_helpers.h"
#include "console/queue_views.h"
#include "console/self_answering_question.h"
#include "console/splash_screen.h"
#include "console/status_bar.h"
#include "console/store_table_model.h"
#include "console/task_tree.h"
#include "console/window_utilities.h"
#include "core/classes/classes_file.h"
#include "core/database/task_number_store.h"
#include "core/folders/queue_folder.h"
#include "core/server.h"
#include "core/startup/program_version.h"
#include "core/startup/settings_keys.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/steps/unfinished_run.h"

namespace k5 {

namespace {

constexpr int kTickIntervalMs = 2000;
constexpr double kMinTrackWidth = 9500;
constexpr double kMinTrackHeight = 7000;
constexpr double kSplitterLow = 1440;
constexpr double kSplitterHighMargin = 1500;
constexpr float kBarMargin = 500;
constexpr std::string_view kRootNode = "Jobs";
constexpr std::string_view kCloseQuestionTitle = "Keldroma Server - Tasks Still Running";

ucLN* EtchedLine(QWidget* parent, const char* name) {
  auto* line = new ucLN(parent);
  line->setObjectName(QString::fromLatin1(name));
  return line;
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The value is clamped before it is narrowed, so a stored 3000000000 becomes 2147483647 and does
// not wrap to a negative number.
int32_t ReadPlacement(const SettingsStore& settings, const SettingKey& key) {
  return static_cast<int32_t>(std::clamp<int64_t>(ReadWholeSetting(settings, key),
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Computes places only and touches no widget. The caller passes the wanted splitter position in x
// and gets it back corrected to the limits.
FrameLayout LayOutFrame(const FrameMetrics& metrics, float& x) {
  const double w = metrics.windowWidth;
  FrameLayout layout;
  layout.mainPicture = {0, 75, w - 130,
                        metrics.windowHeight - 75 - metrics.frameHeight - metrics.statusBarHeight};
  layout.lineWidth = w;
  if (x < kSplitterLow) x = static_cast<float>(kSplitterLow);
  // The upper limit is applied last and so wins in a narrow window: a width of 2000 gives a
  // picture of 1870 and a limit of 370, which replaces the 1440 set just before.
  if (x > layout.mainPicture.width - kSplitterHighMargin) {
    x = static_cast<float>(layout.mainPicture.width - kSplitterHighMargin);
  }
  // The toolbar sits at the panel's top left corner.
  const double top = metrics.toolbarHeight + 150;
  layout.tree = {0, top, x, layout.mainPicture.height - 30 - top};
  layout.taskList = {x + 40.0, top, w - (x + 180.0), 2.0 / 3.0 * layout.tree.height - 100};
  // The two lists together end level with the tree, since the amounts -100, +40 and +60 cancel
  // out. With a top of 550 and a tree height of 5400, the task list is 3500 high, the step list
  // starts at 4090 and is 1860 high, and both sides end at 5950. Changing one amount means
  // changing another.
  layout.stepList = {x + 40.0, top + layout.taskList.height + 40, layout.taskList.width,
                     layout.tree.height / 3.0 + 60};
  // The strip is 200 wide, but the lists begin 40 to the right of x and cover the rest.
  layout.splitter = {x, top, 200, layout.tree.height};
  layout.ucLN2Top = metrics.toolbarHeight + 25;
  return layout;
}

// Keeps the dragged bar 500 twips inside the window on both sides, so in a window 9000 wide it
// stays between 500 and 8500. LayOutFrame is stricter: a bar dropped at 500 leaves the splitter at
// 1440.
float SplitterBarLeft(float stripLeft, float mouseX, double windowWidth) {
  const float position = stripLeft + mouseX;
  if (position < kBarMargin) return kBarMargin;
  if (position > windowWidth - kBarMargin) return static_cast<float>(windowWidth - kBarMargin);
  return position;
}

MainWindow::MainWindow(Server& server, MainWindowOptions options)
    : server_(server),
      options_(std::move(options)),
      twips_(Twips::ForScreen()),
      boxes_(this),
      engine_(server, *this),
      repaintPace_(*this),
      Timer1(this),
      Timer3(this) {
  setWindowTitle(ToQString(MainWindowCaption()));
  // The controls come first because the handlers set below go through views_, which BuildControls
  // creates.
  BuildControls();
  BuildMenus();
  BuildToolbar();
  // A refresh can change both the commands and the counts, while a click on a task moves only the
  // selection, so it leaves the status bar alone.
  views_->onRefreshed = [this] {
    MC();
    RefBar();
  };
  views_->onTaskClicked = [this] { MC(); };
  engine_.SetQueueStateHandler([this](bool started) { OnQueueState(started); });
  connect(&Timer1, &QTimer::timeout, this, [this] { engine_.Timer1_Timer(); });
  connect(&Timer3, &QTimer::timeout, this, [this] { engine_.Timer3_Timer(); });
}

// The views go first, and tell this window nothing while they do.
MainWindow::~MainWindow() {
  // eventFilter reads views_, which is already null while reset destroys the views, so the
  // viewport must stop reporting to this window first.
  views_->taskListView().viewport()->removeEventFilter(this);
  views_.reset();
}

void MainWindow::BuildControls() {
  clientArea_ = new QWidget(this);
  setCentralWidget(clientArea_);
  ucLN1 = EtchedLine(clientArea_, "ucLN1");
  ucLN3 = EtchedLine(clientArea_, "ucLN3");
  MainPicture = new QWidget(clientArea_);
  MainPicture->setObjectName(QStringLiteral("MainPicture"));
  Toolbar1 = new QToolBar(MainPicture);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  ucLN2 = EtchedLine(MainPicture, "ucLN2");
  // Created before the lists, so it lies beneath them where they overlap and only the gap
  // between tree and lists grabs the mouse.
  imgSplitter = new QWidget(MainPicture);
  imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
  imgSplitter->setCursor(Qt::SizeHorCursor);
  // The strip is a plain widget without mouse handling of its own; eventFilter turns its mouse
  // events into the drag.
  imgSplitter->installEventFilter(this);
  views_ =
      std::make_unique<QueueViews>(server_.lists(), server_.settings(), server_.log(), MainPicture);
  views_->tree().setObjectName(QStringLiteral("TreeView1"));
  views_->taskListView().setObjectName(QStringLiteral("ListView1"));
  views_->stepListView().setObjectName(QStringLiteral("ListView4"));
  views_->taskListView().viewport()->installEventFilter(this);
  // New rows enter the list at the pace the window repaints.
  views_->taskModel().PaceAppends(RepaintPace::kInterval);
  picSplitter = new QWidget(MainPicture);
  picSplitter->setObjectName(QStringLiteral("picSplitter"));
  // A plain child widget does not paint its background by default. With the fill on, the bar shows
  // as a solid block in the palette's button text colour.
  picSplitter->setAutoFillBackground(true);
  QPalette bar = picSplitter->palette();
  bar.setColor(QPalette::Window, bar.color(QPalette::ButtonText));
  picSplitter->setPalette(bar);
  picSplitter->hide();
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  statusPanels_ = new StatusBarPanels(*statusBar(), twips_);
  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer3.setObjectName(QStringLiteral("Timer3"));
}

// The steps build on each other: the paths come before the task number and the classes, which are
// read with the data path, and the database comes before the tree and the list. False means that
// no queue path could be loaded or that the folder check failed, and the later steps have then not
// run. The splash may be null.
bool MainWindow::Form_Load(SplashScreen* splash) {
  QueueLists& lists = server_.lists();
  SettingsStore& settings = server_.settings();
  ServerLogFile& log = server_.log();
  QueuePaths& paths = server_.paths();

  Progress(splash, "Creating Objects...");
  CreateListColumns(lists, settings, *this);
  SetFlatListHeader(views_->stepListView());
  ApplyFormFont(*this);
  picSplitter->raise();

  if (!LoadQueuePath(paths, settings, *this, log)) {
    if (options_.runQueueShareDialog) options_.runQueueShareDialog();
    // The path is tried a second time whether or not a dialog was there to change it; a second
    // failure ends the load.
    if (!LoadQueuePath(paths, settings, *this, log)) return false;
  }
  Progress(splash, "Loading Settings...");
  paths.CheckedQueuePath = paths.QueuePath;
  if (!CheckQueueFolders(paths, settings, *this, log, server_.clock())) return false;
  // The folder names are simply appended, so QueuePath has to end with a slash: "/q/" gives
  // "/q/$InQ/".
  paths.InQueuePath = paths.QueuePath + "$InQ/";
  paths.CheckedQueuePath = paths.QueuePath;
  paths.DataPath = paths.QueuePath + "$Data/";
  log.SetDataPath(paths.DataPath);
  server_.jobSlots().SetMaxRunJobs(1);
  server_.taskCounter().SetLastJobNumber(
      TaskNumberStore(false, server_.taskCounter(), settings, paths.DataPath));

  Progress(splash, "Loading Database...");
  LoadClasses(server_.classes(), paths.DataPath, log);
  // The result is kept because it decides below whether the queue may start by itself.
  const bool loadedAtFirstAttempt = engine_.LoadQueueDatabase();
  // Runs left over from the last session are closed before the tree and the list are filled, so
  // both load the statuses this leaves behind.
  CloseUnfinishedRuns();

  Progress(splash, "Loading Tree...");
  // The root is there and selected before the tree's first refresh, which would otherwise
  // find no view selected and log that at every start. LoadTree logs a row that fails.
  try {
    views_->tree().AddMissingNodes(lists);
  } catch (const std::exception&) {
  }
  views_->tree().SelectNode(kRootNode);
  LoadTree();
  server_.jobSlots().FreeAllJobSlots();
  // Hidden still, the window has not placed its menu bar, client area and status bar yet.
  if (layout() != nullptr) layout()->activate();
  Form_Resize();

  Progress(splash, "Loading Info...");
  views_->LoadListFromTree(kRootNode, true);
  Timer1.setInterval(kTickIntervalMs);
  Timer3.setInterval(kTickIntervalMs);
  // The queue is asked to start only if the setting is 1 and the database loaded at the first
  // attempt; otherwise false is passed, even when the setting asks for a start.
  engine_.QSS(ReadWholeSetting(settings, setting::kStartQ) == 1 && loadedAtFirstAttempt);
  // Both timers have their interval by now, but only this one is started here directly.
  Timer3.start();
  PlaceWindow();
  return true;
}

// The pause holds up the calling thread so that the text can be read; without a splash there is no
// delay either.
void MainWindow::Progress(SplashScreen* splash, std::string_view text) const {
  if (splash == nullptr) return;
  splash->SetStatus(text);
  std::this_thread::sleep_for(options_.progressPause);
}

void MainWindow::CloseUnfinishedRuns() {
  QueueLists& lists = server_.lists();
  const Store& store = lists.taskStore();
  const int count = store.RowCount();
  std::vector<std::string> unfinished;
  for (int position = 1; position <= count; ++position) {
    const std::string& key = store.RowAt(position).Key();
    if (BaseStatus(lists.GFL(kTaskStore, key, field::kStatus)) == status::kRunning) {
      // The key is copied, so it stays valid when the second loop changes rows.
      unfinished.push_back(key);
    }
  }
  // Collected first: a status change may move the row when the store is sorted on Status.
  const ReportContext report = server_.reportContext();
  for (const std::string& key : unfinished) {
    CloseUnfinishedRun(lists, report, key);
  }
}

void MainWindow::PlaceWindow() {
  const SettingsStore& settings = server_.settings();
  // The stored placement is the outer one, the window manager's frame included.
  const QRect outer(twips_.ToPixelsX(ReadPlacement(settings, setting::kMainLeft)),
                    twips_.ToPixelsY(ReadPlacement(settings, setting::kMainTop)),
                    twips_.ToPixelsX(ReadPlacement(settings, setting::kMainWidth)),
                    twips_.ToPixelsY(ReadPlacement(settings, setting::kMainHeight)));
  // The normal placement is set before the state, so that a window started minimised or maximised
  // has a place to return to.
  SetOuterGeometry(*this, outer);
  const int64_t state = ReadWholeSetting(settings, setting::kWinState);
  if (state == 1) setWindowState(Qt::WindowMinimized);
  if (state == 2) setWindowState(Qt::WindowMaximized);
  // Only the operator's later resizing is held to the minimum: the placement may be smaller.
  k5::HookMinSize(*this, RoundHalfEven<int>(kMinTrackWidth / twips_.PerPixelX()),
                  RoundHalfEven<int>(kMinTrackHeight / twips_.PerPixelY()));
}

void MainWindow::ActivateFromOtherInstance() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

// close() takes no argument, so the reason waits in pendingCloseReason_ until closeEvent fetches
// it. A request made while another is under way is dropped without storing its reason.
void MainWindow::RequestClose(CloseReason reason) {
  if (inCloseRequest_) return;
  pendingCloseReason_ = reason;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Taking the reason also resets it, so a close that did not come through RequestClose, such as
  // one from the title bar, counts as the operator's.
  const CloseReason reason = std::exchange(pendingCloseReason_, CloseReason::kOperator);
  // One close request at a time; the one under way answers for all.
  if (inCloseRequest_) {
    event->ignore();
    return;
  }
  bool cancel = false;
  Form_QueryUnload(cancel, reason);
  if (cancel) {
    event->ignore();
    return;
  }
  // Reached only when the close was not refused, so a cancelled close leaves the timers and the
  // stored placement alone.
  Form_Unload();
  event->accept();
}

// Returns copies of the keys, so the caller can stop tasks while going through them.
std::vector<std::string> MainWindow::RunningTaskKeys() const {
  const QueueLists& lists = server_.lists();
  const Store& store = lists.taskStore();
  const int count = store.RowCount();
  std::vector<std::string> keys;
  for (int position = 1; position <= count; ++position) {
    const std::string& key = store.RowAt(position).Key();
    // This looks for the running word anywhere in the status, so a status with more text around it
    // counts as well.
    if (lists.GFL(kTaskStore, key, field::kStatus).find(status::kRunning) != std::string::npos) {
      keys.push_back(key);
    }
  }
  return keys;
}

// Sets cancel only when the question is answered with No. Each way out has to reset
// inCloseRequest_, or closeEvent would ignore all later attempts to close the window.
void MainWindow::Form_QueryUnload(bool& cancel, CloseReason unloadMode) {
  inCloseRequest_ = true;
  Q_EMIT ClosingStarted();
  // Changes and column widths are saved before the question, so they are kept even if the close is
  // then refused.
  engine_.SaveChanges();
  SaveColumnWidths();

  std::string runningList;
  for (const std::string& key : RunningTaskKeys()) runningList += key + "\n\n";
  if (runningList.empty()) {
    // The checkpoint at shutdown: the next start reads the pair with an empty journal.
    engine_.SaveQueueDatabase();
    inCloseRequest_ = false;
    return;
  }
  const std::string text = "The following tasks are currently running:\n\n" + runningList +
                           "If you close Keldroma Server all running tasks will be Cancelled.\n\n"
                           "Do you still wish to close Keldroma Server?";
  // The scheduler waits while the question is open: a task it started now would only be
  // stopped again.
  Timer1.stop();
  const bool yes = AskToCancelRunningTasks(text, unloadMode);
  if (!yes) {
    cancel = true;
    // The scheduler resumes only if the queue is started; a stopped queue must not begin ticking
    // because a close was refused.
    if (engine_.QueueStarted()) Timer1.start();
    inCloseRequest_ = false;
    Q_EMIT CloseCancelled();
    return;
  }
  // Asked again: tasks may have ended by themselves while the question was open.
  std::string stoppedList;
  for (const std::string& key : RunningTaskKeys()) {
    // Only tasks for which StopTask returns true are named in the log.
    if (engine_.control().StopTask(key)) stoppedList += key + "\n\n";
  }
  if (!stoppedList.empty()) {
    server_.log().ServerLog(
        "Some running tasks were Cancelled because Keldroma Server was shut down:\n\n" +
        stoppedList);
  }
  // Saved after the tasks were stopped, so that the stored queue includes what stopping them
  // changed.
  engine_.SaveQueueDatabase();
  inCloseRequest_ = false;
}

// Yes is the default button, so Enter agrees to cancel the tasks. The question also gets the close
// reason as a number and the delay from the options.
bool MainWindow::AskToCancelRunningTasks(const std::string& text, CloseReason unloadMode) {
  QMessageBox box(QMessageBox::Question, ToQString(kCloseQuestionTitle), ToQString(text),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::Yes);
  SelfAnsweringQuestion question(box, static_cast<int>(unloadMode), options_.closeAnswerDelay);
  return question.Ask() == QMessageBox::Yes;
}

void MainWindow::Form_Unload() {
  SettingsStore& settings = server_.settings();
  const bool minimized = isMinimized();
  const bool maximized = isMaximized();
  // A minimised or maximised window has no normal placement to measure, so the stored one is left
  // as it was and only the state is written.
  if (!minimized && !maximized) {
    const QRect outer = OuterGeometry(*this);
    WriteSetting(settings, setting::kMainLeft,
                 std::to_string(RoundHalfEven<int32_t>(twips_.FromPixelsX(outer.x()))));
    WriteSetting(settings, setting::kMainTop,
                 std::to_string(RoundHalfEven<int32_t>(twips_.FromPixelsY(outer.y()))));
    WriteSetting(settings, setting::kMainWidth,
                 std::to_string(RoundHalfEven<int32_t>(twips_.FromPixelsX(outer.width()))));
    WriteSetting(settings, setting::kMainHeight,
                 std::to_string(RoundHalfEven<int32_t>(twips_.FromPixelsY(outer.height()))));
  }
  // These are the values PlaceWindow reads: 1 for minimised, 2 for maximised, and 0, which leaves
  // the window in its normal state.
  WriteSetting(settings, setting::kWinState, minimized ? "1" : maximized ? "2" : "0");
  UnhookMinSize(*this);
  // Nothing may change the queue after its last save.
  Timer1.stop();
  Timer3.stop();
}

FrameMetrics MainWindow::Metrics() const {
  const QRect outer = OuterGeometry(*this);
  FrameMetrics metrics;
  metrics.windowWidth = twips_.FromPixelsX(outer.width());
  metrics.windowHeight = twips_.FromPixelsY(outer.height());
  metrics.statusBarHeight = twips_.FromPixelsY(statusBar()->height());
  // Title, borders and menu bar: the outer height less the client area and the status bar,
  // as the main window's layout has placed them, shown or not.
  metrics.frameHeight =
      metrics.windowHeight - metrics.statusBarHeight - twips_.FromPixelsY(clientArea_->height());
  // The size hint is used because SizeControls gives the toolbar its actual height only after this
  // measurement.
  metrics.toolbarHeight = twips_.FromPixelsY(Toolbar1->sizeHint().height());
  return metrics;
}

void MainWindow::Place(QWidget& widget, const TwipsRect& rect) const {
  // In a very small window the subtractions in LayOutFrame can go below zero; the widget then
  // keeps its last place.
  if (rect.width < 0 || rect.height < 0) return;
  widget.setGeometry(twips_.ToPixelsX(rect.left), twips_.ToPixelsY(rect.top),
                     twips_.ToPixelsX(rect.width), twips_.ToPixelsY(rect.height));
}

// Lays out the controls for the splitter position x and hands back the corrected one. A minimised
// window is skipped, so its size does not disturb the splitter.
void MainWindow::SizeControls(float& x) {
  if (isMinimized()) return;
  const FrameMetrics metrics = Metrics();
  const FrameLayout layout = LayOutFrame(metrics, x);
  // The picture is placed before the toolbar, whose width is read from it.
  Place(*MainPicture, layout.mainPicture);
  const int lineWidth = twips_.ToPixelsX(layout.lineWidth);
  ucLN1->setGeometry(0, twips_.ToPixelsY(-30), lineWidth, twips_.ToPixelsY(90));
  ucLN3->setGeometry(0, 0, lineWidth, twips_.ToPixelsY(30));
  Toolbar1->setGeometry(0, 0, std::max(0, MainPicture->width()), Toolbar1->sizeHint().height());
  Place(views_->tree(), layout.tree);
  Place(views_->taskListView(), layout.taskList);
  Place(views_->stepListView(), layout.stepList);
  Place(*imgSplitter, layout.splitter);
  // Remembers the strip as the starting point for the next resize or drag, under the same
  // condition on the height as in Place.
  if (layout.splitter.height >= 0) strip_ = layout.splitter;
  ucLN2->setGeometry(0, twips_.ToPixelsY(layout.ucLN2Top), lineWidth, twips_.ToPixelsY(105));
}

// Starts from the remembered splitter, which holds the corrected position. If a splitter at 6000
// meets a window narrowed to 7000, it moves to 5370, and widening the window again leaves it
// there.
void MainWindow::Form_Resize() {
  float x = static_cast<float>(strip_.left);
  SizeControls(x);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Activation, and a restore from the minimised state, lay the window out again.
  if ((event->type() == QEvent::ActivationChange && isActiveWindow()) ||
      event->type() == QEvent::WindowStateChange) {
    Form_Resize();
  }
}

void MainWindow::imgSplitter_MouseDown() {
  picSplitter->raise();
  // The bar is a quarter as wide as the strip: 200 / 4 = 50 twips.
  const int barWidth = RoundHalfEven<int>(strip_.width) / 4;
  // Starting at the strip's own place means that a click without a move leaves the splitter where
  // it was.
  barLeft_ = static_cast<float>(strip_.left);
  Place(*picSplitter, {strip_.left, strip_.top, static_cast<double>(barWidth), strip_.height - 20});
  picSplitter->show();
  dragging_ = true;
}

void MainWindow::imgSplitter_MouseMove(float mouseX) {
  if (!dragging_) return;
  // The strip stays put during the drag and only the bar moves, so its left edge plus the mouse
  // position within it gives the bar's new place.
  barLeft_ = SplitterBarLeft(static_cast<float>(strip_.left), mouseX, Metrics().windowWidth);
  picSplitter->move(twips_.ToPixelsX(barLeft_), picSplitter->y());
}

void MainWindow::imgSplitter_MouseUp() {
  float x = barLeft_;
  // Only now are the tree and the lists laid out again; during the drag nothing but the bar moved.
  SizeControls(x);
  picSplitter->hide();
  dragging_ = false;
}

// True ends an event here. Other events go on to the base class, so a left click in the task list
// still reaches the list.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgSplitter) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        imgSplitter_MouseDown();
        return true;
      case QEvent::MouseMove:
        // Mouse positions come in pixels, while the drag is reckoned in twips.
        imgSplitter_MouseMove(static_cast<float>(twips_.FromPixelsX(
            static_cast<int>(static_cast<QMouseEvent*>(event)->position().x()))));
        return true;
      case QEvent::MouseButtonRelease:
        imgSplitter_MouseUp();
        return true;
      default:
        break;
    }
  } else if (watched == views_->taskListView().viewport() &&
             event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      ListView1_MouseUp(mouse->button(), mouse->position().toPoint());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::MC() {
  try {
    const QueueLists& lists = server_.lists();
    TaskListSelection selection;
    selection.rowCount = server_.lists().taskList().RowCount();
    selection.selectedPosition = views_->SelectedTaskPosition();
    if (const std::optional<std::string> key = views_->SelectedTaskKey()) {
      try {
        selection.status = lists.GFL(kTaskStore, *key, field::kStatus);
      } catch (const std::exception&) {
        // A task that left the store keeps the earlier states of its status commands.
      }
    }
    // The namespace is needed because this method hides the free function of the same name. The
    // present states go in as the previous ones, which the rule falls back on when the status is
    // missing.
    commandStates_ = k5::MC(selection, commandStates_);
    ApplyCommandStates();
  } catch (const std::exception&) {
  }
}

void MainWindow::RefBar() {
  QueueLists& lists = server_.lists();
  // The store counts all tasks, the list only those in the present view.
  statusPanels_->RefBar({.allTasks = lists.taskStore().RowCount(),
                         .visibleTasks = lists.taskList().RowCount(),
                         .taskSteps = lists.stepList().RowCount(),
                         .queueRunning = engine_.QueueStarted()});
}

void MainWindow::ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) {
  boxes_.ShowMessage(text, icon, title);
}

void MainWindow::ShowNotice(std::string_view text, MessageIcon icon) {
  boxes_.ShowNotice(text, icon);
}

bool MainWindow::AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                          bool defaultYes) {
  return boxes_.AskYesNo(text, icon, title, defaultYes);
}

void MainWindow::BuildVisibleTaskColumns() { views_->BuildVisibleTaskColumns(); }

void MainWindow::BuildVisibleStepColumns() { views_->BuildVisibleStepColumns(); }

bool MainWindow::HasTreeNode(std::string_view nodeKey) const {
  return views_->HasTreeNode(nodeKey);
}

void MainWindow::LoadTree() { views_->LoadTree(); }

// Takes the same path as the menu command, so both refresh alike.
void MainWindow::RefreshMainView() { mnuViewRefresh_Click(); }

void MainWindow::SaveColumnWidths() { views_->SaveColumnWidths(); }

}  // namespace k5
