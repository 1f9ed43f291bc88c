#pragma once

#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_enabling.h"
#include "console/qt_message_boxes.h"
#include "console/repaint_pace.h"
#include "console/twips.h"
#include "core/console_view.h"
#include "engine/queue_engine.h"

class QAction;
class QMenu;
class QToolBar;

namespace k5 {

class MainWindow;
class QueueViews;
class Server;
class StatusBarPanels;
class SplashScreen;
class ucLN;

// Why the main window is asked to close. Reasons above kProgram answer the close question by
// themselves after a while, so that they cannot hold the ending up.
enum class CloseReason : int16_t {
  kOperator = 0,  // the window's close box
  kProgram = 1,   // Server > Exit
  kSession = 2,   // the desktop session ends
  kSignal = 3,    // SIGTERM or SIGINT
};

// A rectangle in twips.
struct TwipsRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  bool operator==(const TwipsRect&) const = default;
};

// What the layout reads of the window, in twips: its outer width W and height H, the
// non-client height F above and around the client area (title, menu bar, borders), the status
// bar's height S and the toolbar's height.
struct FrameMetrics {
  double windowWidth = 0;
  double windowHeight = 0;
  double frameHeight = 0;
  double statusBarHeight = 0;
  double toolbarHeight = 0;
};

// Where SizeControls puts the controls, in twips; the panel's children relative to the panel.
struct FrameLayout {
  TwipsRect mainPicture;
  double lineWidth = 0;  // ucLN1, ucLN2 and ucLN3
  TwipsRect tree;
  TwipsRect taskList;
  TwipsRect stepList;
  TwipsRect splitter;  // the grab strip
  double ucLN2Top = 0;
};

// The layout of the client area for the splitter position x (the tree's width), which is
// clamped in place to 1440 .. panel width - 1500, the upper bound winning.
FrameLayout LayOutFrame(const FrameMetrics& metrics, float& x);

// The drag bar's left edge for the mouse at mouseX over the strip: 500 .. W - 500.
float SplitterBarLeft(float stripLeft, float mouseX, double windowWidth);

// Waits and hooks the window takes from outside; the defaults are the program's.
struct MainWindowOptions {
  // The pause after each progress text of the load.
  std::chrono::milliseconds progressPause{200};
  // How long the close question waits before it answers itself.
  std::chrono::milliseconds closeAnswerDelay{3000};
  // The start-up wait on the queue-folder dialog, which the load runs when no usable queue
  // folder is set; the dialog chooses the folder and saves it.
  std::function<void()> runQueueShareDialog;
  // The queue-folder dialog shown modally over the window; with one, the Server menu offers
  // "Set Queue Folder".
  std::function<void(MainWindow& owner)> queueFolderDialog;
  // The options dialog, shown modally over the window; with one, the View menu offers
  // "Options".
  std::function<void(MainWindow& owner)> optionsDialog;
};

// The server's main window: the console and, through the queue engine it owns, the clock of
// the queue. It lives as long as the process serves.
class MainWindow final : public QMainWindow, public ConsoleView {
  Q_OBJECT

 public:
  static constexpr float kDesignSplitterLeft = 2910;

  explicit MainWindow(Server& server, MainWindowOptions options = {});
  ~MainWindow() override;

  // Loads the queue and readies the window, writing its progress into the splash screen
  // (when given). False when the process must end: no usable queue folder.
  bool Form_Load(SplashScreen* splash);

  // A later start of the program asked this one to come forward.
  void ActivateFromOtherInstance();
  // Closes the window as the reason says, through the close question.
  void RequestClose(CloseReason reason);

  // The close question of the given reason; `cancel` true keeps the server running.
  void Form_QueryUnload(bool& cancel, CloseReason unloadMode);
  // Saves the window placement and lets the window shrink freely again.
  void Form_Unload();

  // Lays out the client area; x is the splitter position, clamped in place.
  void SizeControls(float& x);
  void Form_Resize();
  // The splitter drag, with the mouse's x relative to the grab strip, in twips.
  void imgSplitter_MouseDown();
  void imgSplitter_MouseMove(float mouseX);
  void imgSplitter_MouseUp();

  // The command-enabling rule over the selected task row.
  void MC();
  // Writes the status bar's counts and queue state.
  void RefBar();

  // The commands.
  void mnuControlsReady_Click();
  void mnuControlsHold_Click();
  void mnuControlsCancel_Click();
  void mnuViewStepWin_Click();
  void mnuViewLog_Click();
  void mnuViewProp_Click();
  void mnuHelpSupport_Click();
  void mnuHelpAbout_Click();
  void mnuFileStartQ_Click();
  void mnuFileStopQ_Click();
  void mnuFileFolder_Click();
  void mnuFileExit_Click();
  void mnuViewRefresh_Click();
  void mnuHelpContents_Click();
  void Toolbar1_ButtonClick(std::string_view key);
  // The right button released over the task list at that point of its viewport.
  void ListView1_MouseUp(Qt::MouseButton button, const QPoint& position);

  // ConsoleView
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override;
  void ShowNotice(std::string_view text, MessageIcon icon) override;
  bool AskYesNo(std::string_view text, MessageIcon icon, std::string_view title,
                bool defaultYes) override;
  void BuildVisibleTaskColumns() override;
  void BuildVisibleStepColumns() override;
  bool HasTreeNode(std::string_view nodeKey) const override;
  void LoadTree() override;
  void RefreshMainView() override;
  void SaveColumnWidths() override;

  QueueEngine& engine() { return engine_; }
  QueueViews& views() { return *views_; }
  StatusBarPanels& statusPanels() { return *statusPanels_; }
  // The Task menu, which is also the task list's popup.
  QMenu& taskMenu() { return *mnuControls; }
  // A toolbar button by its key ("Run", "Pause", ...); nullptr for an unknown key.
  QAction* ToolbarButton(std::string_view key) const;
  const Twips& twips() const { return twips_; }
  // The splitter position (the grab strip's left edge) and the drag bar, in twips.
  float SplitterLeft() const { return static_cast<float>(strip_.left); }
  float SplitterBarLeftEdge() const { return barLeft_; }
  bool SplitterDragging() const { return dragging_; }

 Q_SIGNALS:
  // The close request has begun: nothing may reach the queue from outside any more.
  void ClosingStarted();
  // The operator kept the server running after all.
  void CloseCancelled();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // main_window_commands.cpp
  void BuildMenus();
  void BuildToolbar();
  void ApplyCommandStates();
  void OnQueueState(bool started);
  void ShowView(std::string_view nodeKey);

  void Progress(SplashScreen* splash, std::string_view text) const;
  void CloseUnfinishedRuns();
  // The stored placement and state, then the minimum size.
  void PlaceWindow();
  // Moves a widget to a rectangle in twips; a negative size leaves it where it is.
  void Place(QWidget& widget, const TwipsRect& rect) const;
  FrameMetrics Metrics() const;
  // Keys of the task-store rows whose Status contains "Running", in store order.
  std::vector<std::string> RunningTaskKeys() const;
  // Asks whether running tasks may be cancelled; a close by the system answers Yes by itself
  // after the delay.
  bool AskToCancelRunningTasks(const std::string& text, CloseReason unloadMode);

  Server& server_;
  MainWindowOptions options_;
  Twips twips_;
  QtMessageBoxes boxes_;
  QueueEngine engine_;
  RepaintPace repaintPace_;

  QWidget* clientArea_ = nullptr;
  ucLN* ucLN1 = nullptr;
  ucLN* ucLN3 = nullptr;
  QWidget* MainPicture = nullptr;
  QToolBar* Toolbar1 = nullptr;
  ucLN* ucLN2 = nullptr;
  QWidget* imgSplitter = nullptr;
  QWidget* picSplitter = nullptr;
  std::unique_ptr<QueueViews> views_;
  StatusBarPanels* statusPanels_ = nullptr;
  QTimer Timer1;
  QTimer Timer3;

  QMenu* mnuFile = nullptr;
  QMenu* mnuControls = nullptr;
  QMenu* mnuView = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuFileStartQ = nullptr;
  QAction* mnuFileStopQ = nullptr;
  QAction* mnuControlsReady = nullptr;
  QAction* mnuControlsHold = nullptr;
  QAction* mnuControlsCancel = nullptr;
  QAction* mnuViewStepWin = nullptr;
  QAction* mnuViewRefresh = nullptr;
  std::map<std::string, QAction*, std::less<>> toolbarButtons_;

  TaskCommandStates commandStates_;
  // The grab strip; its left edge is the splitter position, which is never saved.
  TwipsRect strip_{kDesignSplitterLeft, 0, 200, 0};
  float barLeft_ = kDesignSplitterLeft;
  bool dragging_ = false;
  CloseReason pendingCloseReason_ = CloseReason::kOperator;
  bool inCloseRequest_ = false;
  // The folder the file dialogs open in, the one the last dialog was left in; kept while the
  // program runs, not saved.
  std::string lastFolder_;
};

}  // namespace k5
