/*
 * Drives a whole engine over a queue in a temporary home, with real shell commands run by the real
 * step runner. The tests stand in for the timers: they call Timer1_Timer and Timer3_Timer by hand,
 * then read task and step fields from the server's lists and files from the run folders.
 * Timer1_Timer ages, releases and starts tasks, while Timer3_Timer follows running steps and
 * removes old finished tasks. Waiting tasks move on only after QSS(true) has started the queue.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/dates/date_texts.h"
#include "core/folders/run_folders.h"
#include "core/server.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/number_text.h"
#include "engine/queue_engine.h"
#include "engine/runner/step_runner_layer.h"
#include "engine/steps/task_hold.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"
#include "tests/support/waiting_task.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// The times and the usage figures of a run differ from one run to the next.
std::string MaskVaryingFigures(const std::string& text) {
  static const std::regex timestamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  // A label counts only at the start of a line. The match stops before the line break, which
  // leaves that break for a label on the next line to match. From "CPU Time: 0:00:01" the text
  // "CPU Time: " is kept and the rest masked.
  static const std::regex usage(
      R"((^|\n)(CPU Time|Peak Mem Usage|Peak Memory Usage|I/O Count|System Units|)"
      R"(Total System Units|Total Time Spend)([.:]+ ?)[^\r\n]*)");
  return std::regex_replace(std::regex_replace(text, timestamp, "<TIME>"), usage, "$1$2$3<USAGE>");
}

// A view that can run a callback when the engine rebuilds the tree.
class HookedView final : public ConsoleView {
 public:
  void ShowMessage(std::string_view, MessageIcon, std::string_view) override {}
  void ShowNotice(std::string_view, MessageIcon) override {}
  bool AskYesNo(std::string_view, MessageIcon, std::string_view, bool defaultYes) override {
    // Taking the question's default keeps a run from waiting for an answer.
    return defaultYes;
  }
  void BuildVisibleTaskColumns() override {}
  void BuildVisibleStepColumns() override {}
  bool HasTreeNode(std::string_view) const override { return false; }
  void LoadTree() override {
    ++treeLoads;
    // An empty hook is allowed, and a test may clear it again; calling an empty std::function
    // would throw.
    if (onLoadTree) onLoadTree();
  }
  void RefreshMainView() override {}
  void SaveColumnWidths() override {}

  std::function<void()> onLoadTree;
  int treeLoads = 0;
};

StartupResult RunnerStartup() {
  StartupResult startup;
  startup.becomeServer = true;
  startup.programFolder = KELDROMA_BIN_DIR;
  return startup;
}

// The server as the program holds it, over a queue in a private home, with the real step
// runner beside the test program.
class QueueEngineTest : public ::testing::Test {
 protected:
  // This body runs after the members are built, so the engine already exists when the paths are
  // set. The paths must be in place before a test adds a task or ticks.
  QueueEngineTest() {
    QueuePaths& paths = server.paths();
    paths.QueuePath = home.root() + "/queue/";
    paths.CheckedQueuePath = paths.QueuePath;
    paths.InQueuePath = paths.QueuePath + "$InQ/";
    paths.DataPath = paths.QueuePath + "$Data/";
    // Creates the queue folder too, as the parent of the data folder.
    fs::create_directories(paths.DataPath);
    server.log().SetDataPath(paths.DataPath);
    CreateListColumns(server.lists(), server.settings(), console);
  }

  std::string AddWaitingTask(int32_t number, const std::string& name, const std::string& priority,
                             const std::vector<test::WaitingStep>& steps) {
    return test::AddWaitingTask(server, number, name, priority, steps);
  }

  std::string Task(const std::string& taskKey, std::string_view field) {
    return server.lists().GFL(kTaskStore, taskKey, field);
  }
  std::string Step(const std::string& taskKey, int32_t step, std::string_view field) {
    return server.lists().GFL(kStepStore, StepKey(taskKey, step), field);
  }
  // The folder comes from the task's own row, so the file is looked for where the engine recorded
  // the run.
  std::string RunFile(const std::string& taskKey, const std::string& fileName) {
    return test::ReadFileBytes(Task(taskKey, field::kRF) + "/" + fileName);
  }
  std::string LogText() { return test::ReadFileBytes(server.log().FilePath()); }

  test::TempHome home;
  Server server{std::make_unique<test::MemorySettingsStore>(), RunnerStartup(),
                std::make_unique<PipeStepRunnerLink>(KELDROMA_BIN_DIR)};
  HookedView console;
  QueueEngine engine{server, console};
};

// Only the actual text is masked, so a golden file must already contain the placeholders. The
// ASSERT leaves just this helper, and the caller goes on to its next file.
void ExpectMatchesGolden(const std::string& actual, const std::string& goldenName) {
  const std::string golden = test::ReadFileBytes(test::FixturePath("headless/" + goldenName));
  ASSERT_FALSE(golden.empty()) << goldenName;
  EXPECT_EQ(MaskVaryingFigures(actual), golden) << goldenName;
}

// Runs three tasks side by side: one selects its steps by return code, one is cancelled in its
// first step, and one is held and released while its step runs.
TEST_F(QueueEngineTest, ThreeTasksRunToTheirEndThroughTheRealRunner) {
  ASSERT_TRUE(fs::exists(std::string(KELDROMA_BIN_DIR) + "/VIDOZA"));
  // 5 selects the second step, whose 3 leaves the cleanup step out.
  const std::string chain = AddWaitingTask(1, "Chain", "000300",
                                           {{"echo one; exit 5", "01", "01"},
                                            {"echo two; exit 3", "05", "05"},
                                            {"echo cleanup", "99", "99"}});
  // The cancel ends the task with code 99, which falls in the window of the third step, 99 to 99,
  // so the cleaning step still runs. The long sleep keeps the first step alive until the cancel
  // comes.
  const std::string cancelled = AddWaitingTask(2, "Cancelled", "000200",
                                               {{"echo started; sleep 30", "01", "01"},
                                                {"echo skipped", "01", "01"},
                                                {"echo cleaning up", "99", "99"}});
  const std::string held =
      AddWaitingTask(3, "Held", "000100", {{"sleep 2; echo held", "01", "01"}});
  // Compares the base status, so that "Complete - Cancelled" also counts as finished and the loop
  // can end.
  const auto finished = [&](const std::string& taskKey) {
    return BaseStatus(Task(taskKey, field::kStatus)) == status::kComplete;
  };

  engine.QSS(true);
  bool cancelSent = false;
  bool holdSent = false;
  int heldTicks = 0;
  bool resumeSent = false;
  // The limit of 3000 passes at 20 ms each gives the tasks at least a minute. After that the loop
  // gives up and the checks below fail, instead of the test hanging.
  for (int tick = 0; tick < 3000 && !(finished(chain) && finished(cancelled) && finished(held));
       ++tick) {
    engine.Timer1_Timer();
    engine.Timer3_Timer();
    // Once its step has begun, so that its output is known.
    if (!cancelSent && Task(cancelled, field::kStatus) == "Running" &&
        RunFile(cancelled, "Step1.txt").starts_with("started")) {
      ASSERT_TRUE(CancelTaskIfExists(engine.commands(), cancelled));
      cancelSent = true;
    }
    // The hold is set in one pass and first checked in the next, after both ticks have run again,
    // so the check shows that ticks leave the held status alone.
    if (!holdSent && Task(held, field::kStatus) == "Running") {
      ASSERT_TRUE(SetTaskHold(engine.commands(), held));
      holdSent = true;
    } else if (holdSent && !resumeSent) {
      EXPECT_EQ(Task(held, field::kStatus), "Running - Hold");
      // Five passes take about 100 ms of sleep, well inside the step's own 2 seconds, so the
      // release reaches a task that is still running.
      if (++heldTicks == 5) {
        ASSERT_TRUE(ReleaseTaskHold(engine.commands(), held));
        EXPECT_EQ(Task(held, field::kStatus), "Running");
        resumeSent = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  EXPECT_EQ(Task(chain, field::kStatus), "Complete");
  // The last step that ran ended with 3, and the skipped one adds no code of its own.
  EXPECT_EQ(Task(chain, field::kJobRC), "03");
  EXPECT_EQ(Step(chain, 3, field::kStepStatus), "Skipped");
  EXPECT_EQ(Task(cancelled, field::kStatus), "Complete - Cancelled");
  EXPECT_EQ(Task(cancelled, field::kJobRC), "99");
  EXPECT_EQ(Step(cancelled, 3, field::kStepStatus), "Complete");
  // Without this, a held task that finished before its hold or release would go unnoticed.
  EXPECT_TRUE(resumeSent);
  EXPECT_EQ(Task(held, field::kStatus), "Complete");
  EXPECT_FALSE(server.jobSlots().JobSlotUsed(1));
  for (const auto& [taskKey, name] :
       {std::pair{chain, "chain"}, std::pair{cancelled, "cancelled"}, std::pair{held, "held"}}) {
    const std::string reportName = Task(taskKey, field::kJobReport) + ".txt";
    ExpectMatchesGolden(RunFile(taskKey, reportName), std::string(name) + "_report.txt");
    ExpectMatchesGolden(RunFile(taskKey, "Info.v4i"), std::string(name) + "_info.v4i");
  }
  // An empty log shows that the three runs, the cancel and the hold gave the server nothing to
  // log.
  EXPECT_EQ(LogText(), "");
}

// Ticks a queue before its start, while started and after its stop. Of the three ticks only the
// middle one ages the task, from 000100 to 000101, and makes it Ready.
TEST_F(QueueEngineTest, StoppedQueueNeitherAgesNorStarts) {
  const std::string taskKey = AddWaitingTask(1, "Idle", "000100", {{"true", "01", "01"}});
  std::vector<bool> told;
  engine.SetQueueStateHandler([&](bool started) { told.push_back(started); });

  engine.Timer1_Timer();
  EXPECT_EQ(Task(taskKey, field::kQueuePriority), "000100");
  EXPECT_FALSE(engine.QueueStarted());

  engine.QSS(true);
  engine.Timer1_Timer();
  EXPECT_TRUE(engine.QueueStarted());
  EXPECT_EQ(Task(taskKey, field::kStatus), "Ready");

  engine.QSS(false);
  // The task is Ready by now, so a tick of a started queue could start it; here it must stay as it
  // is.
  engine.Timer1_Timer();
  EXPECT_EQ(Task(taskKey, field::kStatus), "Ready");
  EXPECT_EQ(Task(taskKey, field::kQueuePriority), "000101");
  // The handler is told once per change and not when it is set.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// A tick that something inside another tick sets off returns at once.
TEST_F(QueueEngineTest, TicksDoNotRunInsideEachOther) {
  // With this setting at 0, Timer3_Timer is expected to remove a task that ended long ago.
  WriteSetting(server.settings(), setting::kTIQH, "0");
  const std::string waiting = AddWaitingTask(1, "Due", "000100", {{"true", "01", "01"}});
  const std::string old = AddWaitingTask(2, "Old", "000100", {{"true", "01", "01"}});
  // Written straight into the store, which gives a finished task without running one.
  server.lists().WIN(kTaskStore, old, field::kStatus, "Complete");
  server.lists().WIN(kTaskStore, old, field::kEnd, "2001-02-03 04:05:06");
  console.onLoadTree = [this] {
    engine.Timer1_Timer();
    engine.Timer3_Timer();
  };
  engine.QSS(true);

  // The tree is loaded during this tick, and the hook then calls both timers. A nested
  // Timer1_Timer that did its work would age the waiting task to 000102, and a nested Timer3_Timer
  // would remove the old one.
  engine.Timer1_Timer();
  EXPECT_EQ(Task(waiting, field::kStatus), "Ready");
  EXPECT_EQ(Task(waiting, field::kQueuePriority), "000101");
  EXPECT_TRUE(server.lists().ListItemExists(kTaskStore, old));
  EXPECT_EQ(console.treeLoads, 1);

  // The same call made outside a tick does remove the task, so it survived above because of the
  // nesting and not because it was not yet due.
  console.onLoadTree = nullptr;
  engine.Timer3_Timer();
  EXPECT_FALSE(server.lists().ListItemExists(kTaskStore, old));
}

}  // namespace
}  // namespace k5
