/*
 * Builds a real server and main window over a temporary home and fills the queue with made-up
 * tasks, so that tests can drive the window without an operator. The constructor makes the queue
 * folder and writes its path to the settings file; MakeForm builds server and window over that
 * file, and LoadForm runs the load as well. AddTask writes into the current server's stores and
 * reloads the current window's tree, so both must exist by then. Message boxes are answered from a
 * timer that still ticks while a modal box blocks the test's own call.
 */
#include "tests/console/main_window_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <filesystem>

#include "core/folders/run_folders.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"
#include "platform/ini_settings_store.h"
#include "tests/support/file_text.h"
#include "tests/support/scripted_step_runner.h"

namespace k5::test {

namespace {
constexpr int kPollMs = 5;
}  // namespace

BoxAnswerer::BoxAnswerer(std::vector<QMessageBox::StandardButton> answers)
    : answers_(std::move(answers)) {
  connect(&poll_, &QTimer::timeout, this, &BoxAnswerer::Poll);
  poll_.start(kPollMs);
}

void BoxAnswerer::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // The number of recorded boxes is also the number of answers used: with one answer given, the
  // first box makes the size 1 and a second box is passed over.
  if (box == nullptr || !box->isVisible() || boxes.size() >= answers_.size()) return;
  // A box already answered may still show for a moment.
  if (box->property("k5Answered").toBool()) return;
  // Marked before beforeAnswer runs, because that hook may spin an event loop in which this timer
  // fires again; without the mark the same box would be recorded twice.
  box->setProperty("k5Answered", true);
  boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
  if (beforeAnswer) beforeAnswer();
  // Answered meanwhile, by itself.
  if (!box->isVisible()) return;
  // The box was just recorded, so the first one has size 1 and takes answer 0.
  QAbstractButton* button = box->button(answers_[boxes.size() - 1]);
  if (button == nullptr) button = box->defaultButton();
  if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().constFirst();
  if (button != nullptr) button->click();
}

MainWindowFixture::MainWindowFixture() : queuePath(home.root() + "/queue/") {
  std::filesystem::create_directories(queuePath);
  WriteSetting("ServerSettings", "ServPath", queuePath);
}

MainWindowFixture::~MainWindowFixture() {
  // The window was built over a reference to the server, so it has to go first.
  form.reset();
  server.reset();
}

MainWindow& MainWindowFixture::MakeForm(MainWindowOptions options) {
  form.reset();
  server.reset();
  auto fakeClock = std::make_unique<FakeClock>();
  // The plain pointer is taken before ownership moves into the server. It is good only as long as
  // that server, and the next MakeForm replaces it.
  clock = fakeClock.get();
  StartupResult startup;
  startup.becomeServer = true;
  startup.programFolder = home.root();
  startup.helpFile = home.root() + "/K5SERVER.HLP";
  server = std::make_unique<Server>(
      std::make_unique<platform::IniSettingsStore>(home.settingsFile()), std::move(startup),
      std::make_unique<ScriptedStepRunner>(), std::move(fakeClock));
  // Set after the caller's options came in, so a pause given by a test is overridden and loads do
  // not wait.
  options.progressPause = std::chrono::milliseconds(0);
  form = std::make_unique<MainWindow>(*server, std::move(options));
  return *form;
}

MainWindow& MainWindowFixture::LoadForm(MainWindowOptions options) {
  MainWindow& window = MakeForm(std::move(options));
  // A failed load marks the test as failed but does not end it; the window is returned either way.
  EXPECT_TRUE(window.Form_Load(nullptr));
  return window;
}

void MainWindowFixture::WriteSetting(std::string_view section, std::string_view name,
                                     std::string_view value) {
  platform::IniSettingsStore(home.settingsFile()).SaveRegSetting(section, name, value);
}

std::string MainWindowFixture::ReadSetting(std::string_view section, std::string_view name) {
  // The fallback text tells a setting that is absent from one stored as empty.
  return platform::IniSettingsStore(home.settingsFile()).GetRegSetting(section, name, "<none>");
}

std::string MainWindowFixture::AddTask(int32_t number, std::string_view name,
                                       std::string_view status, const Fields& extra) {
  QueueLists& lists = server->lists();
  const std::string taskKey = TaskKey(number, std::string(name));
  // Padded with zeros to six digits: task 7 gets "000007", which also ends its run folder path.
  const std::string id = PadNumber(number, 6);
  lists.taskStore().AddRow(taskKey, std::string(name));
  Fields fields = {{field::kID, id},
                   {field::kStatus, std::string(status)},
                   {field::kClass, "A"},
                   {field::kUserName, "ann"},
                   {field::kDomain, "DOM"},
                   {field::kServer, "host"},
                   {field::kJobReport, std::string(name) + " Report"},
                   {field::kQueuePriority, "000100"},
                   {field::kCPU, "22"},
                   {field::kSchTime, "2031-02-03 04:05:06"},
                   {field::kRepeat, "0000" + std::string(38, ' ') + "0000ED"},
                   {field::kAllR, "0001"},
                   {field::kCurRepeat, "0"},
                   {field::kSubTime, "2026-02-03 04:05:06"},
                   {field::kCurStep, "0001"},
                   {field::kAllSteps, "0001"},
                   {field::kJobRC, "01"},
                   {field::kMaxRC, "04"},
                   {field::kRepCnt, "0"},
                   {field::kRF, queuePath + "DOM/ann/" + std::string(name) + "/" + id},
                   {field::kMaxRunTime, "0"},
                   {field::kPeakMem, "000000000"},
                   {field::kIO, "00000000000000"},
                   {field::kTCPU, "0:00:00:00:000"},
                   {field::kUnits, "000000000"},
                   {field::kRepCancel, "1"}};
  // The extra fields go last and the loop below writes in order, so an extra value replaces the
  // default for the same field.
  fields.insert(fields.end(), extra.begin(), extra.end());
  for (const auto& [key, value] : fields) lists.WIN(kTaskStore, taskKey, key, value);
  const std::string stepKey = StepKey(taskKey, 1);
  lists.stepStore().AddRow(stepKey, StepText(1));
  const Fields stepFields = {{field::kStepStatus, "Pending"},
                             {field::kExecute, "Yes"},
                             {field::kStepRC, "00"},
                             {field::kMinRC, "01"},
                             {field::kMaxRC, "01"},
                             {field::kCommand, "true"},
                             {field::kWorkDir, "%K5S%"},
                             {field::kSPeakMem, "0"},
                             {field::kSIO, "0"},
                             {field::kSTCPU, "0:00:00:00:000"},
                             {field::kSUnits, "0"},
                             {field::kParent, taskKey}};
  for (const auto& [key, value] : stepFields) lists.WIN(kStepStore, stepKey, key, value);
  // The folder is placed by the server's paths, so they must already point at the queue when a
  // task is added.
  EXPECT_TRUE(EnsureTaskFolders(server->reportContext(), server->paths(), taskKey));
  form->LoadTree();
  return taskKey;
}

std::string MainWindowFixture::Status(const std::string& taskKey) const {
  // Reads the task store, not the list behind the view, so a stale row on the screen does not show
  // here.
  return server->lists().GFL(kTaskStore, taskKey, field::kStatus);
}

std::string MainWindowFixture::LogText() const { return ReadFileBytes(server->log().FilePath()); }

}  // namespace k5::test
