/*
 * Checks when the engine's changes reach the disk and what a restart would load from there. A
 * scripted runner supplies the step results, so a test decides when a step ends and with which
 * code. The fixture writes a checkpoint first; later changes are appended to the journal, and a
 * ReloadedQueue reads the files afresh while the server still runs. Comparing that copy with the
 * expected text shows what was saved, not just what is in memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/database/database_files.h"
#include "core/database/journal/journal_format.h"
#include "core/server.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "engine/queue_engine.h"
#include "engine/steps/task_hold.h"
#include "runner/record_codec.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/reloaded_queue.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/server_queue.h"
#include "tests/support/temp_home.h"
#include "tests/support/waiting_task.h"

namespace k5 {
namespace {

using test::ScriptedStepRunner;

// The engine over a queue whose first task the scheduler can start at once, with a scripted
// step runner. Its queue is on disk as a checkpoint before each case.
class QueueEngineSavesTest : public ::testing::Test {
 public:
  // The members are public because the lambdas of the save points, which stand outside the class,
  // use them.
  QueueEngineSavesTest() {
    test::PlaceServerQueue(server, home.root());
    CreateListColumns(server.lists(), server.settings(), console);
    first = test::AddWaitingTask(server, 1, "First", "000200",
                                 {{"one", "01", "01"}, {"two", "01", "01"}});
    second = test::AddWaitingTask(server, 2, "Second", "000100", {{"one", "01", "01"}});
    // With a single slot, the second task cannot start while the first one runs.
    server.jobSlots().SetMaxRunJobs(1);
    // The checkpoint comes after both tasks are added, so it contains them. EXPECT is used because
    // a fatal ASSERT cannot return from a constructor.
    EXPECT_TRUE(engine.SaveQueueDatabase());
    engine.QSS(true);
  }

  std::string Data(std::string_view name) { return server.paths().DataPath + std::string(name); }
  // Both ticks, as the timers run them.
  void Tick() {
    engine.Timer1_Timer();
    engine.Timer3_Timer();
  }
  // The first task released, then started in slot 1 by the scheduler.
  void StartFirst() {
    // Takes two Timer1_Timer calls: the first makes the task Ready, the second starts it.
    Tick();
    engine.Timer1_Timer();
    ASSERT_EQ(Task(first, field::kStatus), "Running");
  }
  // Only queues the two replies for slot 1; the task moves on when the engine next asks the
  // runner, for example in Timer3_Timer.
  void StepEnds(int32_t rc) {
    runner.QueueReply(1, ScriptedStepRunner::Reply(runner::kStateEnded, rc));
    runner.QueueReply(1, ScriptedStepRunner::Reply(runner::kStateEnding, rc));
  }
  std::string Task(const std::string& taskKey, std::string_view field) {
    return server.lists().GFL(kTaskStore, taskKey, field);
  }

  test::TempHome home;
  // The server takes ownership of this object through the unique_ptr below, and the plain pointer
  // and the reference stay behind for the tests. The declaration order matters: pointer, server,
  // reference, engine.
  ScriptedStepRunner* scripted = new ScriptedStepRunner;
  Server server{std::make_unique<test::MemorySettingsStore>(), StartupResult{},
                std::unique_ptr<ScriptedStepRunner>(scripted)};
  ScriptedStepRunner& runner = *scripted;
  test::FakeConsoleView console;
  QueueEngine engine{server, console};
  std::string first;
  std::string second;
};

// A change that a save point puts on disk, and what a restart then finds.
struct SavePoint {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  std::string name;
  std::function<void(QueueEngineSavesTest&)> change;
  bool ofFirst;  // else of the second task
  int32_t step;  // 0: the task's own row
  std::string_view field;
  std::string saved;
};

class SavePointTest : public QueueEngineSavesTest,
                      public ::testing::WithParamInterface<SavePoint> {};

// Applies one change, then checks that the jobs file is untouched, that the journal has grown and
// that a fresh load finds the expected value.
TEST_P(SavePointTest, ReachesTheJournalBeforeItEndsAndSurvivesARestart) {
  const SavePoint& point = GetParam();
  const std::string jobs = test::ReadFileBytes(Data(kJobsFileName));
  point.change(*this);
  // Appended: the pair stands as the checkpoint wrote it.
  EXPECT_EQ(test::ReadFileBytes(Data(kJobsFileName)), jobs);
  // A journal of just the header's size holds no records, so it must be larger than that.
  EXPECT_GT(test::ReadFileBytes(Data(kJournalFileName)).size(), kJournalHeaderSize);
  const test::ReloadedQueue saved(server.paths());
  ASSERT_TRUE(saved.Loaded()) << saved.LogText();
  const std::string& key = point.ofFirst ? first : second;
  const std::string value = point.step == 0 ? saved.Task(key, point.field)
                                            : saved.Step(StepKey(key, point.step), point.field);
  EXPECT_EQ(value, point.saved);
  EXPECT_THAT(console.notices, ::testing::IsEmpty());
}

// The cases for running, step end, run end, cancel and stop ask for no save, so the engine must
// save by itself there. The hold and the priority edit are followed by SaveChanges. The cancel,
// hold and edit act on the second task, which is still waiting.
INSTANTIATE_TEST_SUITE_P(
    Changes, SavePointTest,
    ::testing::Values(SavePoint{"ARunGoesRunning", [](auto& test) { test.StartFirst(); }, true, 0,
                                field::kStatus, "Running"},
                      SavePoint{"AStepEndsAndTheNextStarts",
                                [](auto& test) {
                                  test.StartFirst();
                                  // Code 1 lies in the second step's window, 01 to 01, so that
                                  // step starts next.
                                  test.StepEnds(1);
                                  test.engine.Timer3_Timer();
                                },
                                true, 2, field::kStepStatus, "Running"},
                      SavePoint{"ARunEnds",
                                [](auto& test) {
                                  test.StartFirst();
                                  test.StepEnds(1);
                                  test.engine.Timer3_Timer();
                                  // The task has two steps, so a second pair of replies and
                                  // another tick are needed to end the run.
                                  test.StepEnds(1);
                                  test.engine.Timer3_Timer();
                                },
                                true, 0, field::kStatus, "Complete"},
                      SavePoint{"ACancel",
                                [](auto& test) { test.engine.control().KillTask(test.second); },
                                false, 0, field::kStatus, "Complete - Cancelled"},
                      SavePoint{"AStop",
                                [](auto& test) {
                                  test.StartFirst();
                                  // The replies are queued before StopTask because no tick follows
                                  // to pick them up.
                                  test.StepEnds(143);
                                  test.engine.control().StopTask(test.first);
                                },
                                true, 0, field::kStatus, "Complete - Cancelled"},
                      SavePoint{"AHold",
                                [](auto& test) {
                                  SetTaskHold(test.engine.commands(), test.second);
                                  test.engine.SaveChanges();
                                },
                                false, 0, field::kStatus, "Waiting - Hold"},
                      SavePoint{"APriorityEdit",
                                [](auto& test) {
                                  // The edit lands in kCPU, a different field from kQueuePriority,
                                  // which aging raises.
                                  test.engine.control().SetTaskPriority(test.second, 33);
                                  test.engine.SaveChanges();
                                },
                                false, 0, field::kCPU, "33"}),
    [](const auto& tested) { return tested.param.name; });

TEST_F(QueueEngineSavesTest, ARunIsRunningOnDiskBeforeItsRunnerStarts) {
  // What a restart would load if the server were killed as the runner starts.
  std::vector<std::string> onDisk;
  // Loads the queue from disk at the moment of each launch. Were the runner started before the
  // save, the entry would show the state from before the start.
  runner.onLaunch = [&](const ScriptedStepRunner::Launch& launch) {
    const test::ReloadedQueue saved(server.paths());
    onDisk.push_back(saved.Task(first, field::kStatus) + ", step " +
                     std::to_string(launch.record.stepNumber) + " " +
                     saved.Step(StepKey(first, launch.record.stepNumber), field::kStepStatus));
  };
  StartFirst();
  StepEnds(1);
  engine.Timer3_Timer();
  EXPECT_THAT(onDisk, ::testing::ElementsAre("Running, step 1 Running", "Running, step 2 Running"));
}

// Follows the queue priority of two held tasks in memory and on disk. Holding them keeps the
// scheduler from starting either, while their aging goes on.
TEST_F(QueueEngineSavesTest, AgingAloneWritesNothingButAChangeInTheSameTurnIsWritten) {
  for (const std::string& key : {first, second}) ASSERT_TRUE(SetTaskHold(engine.commands(), key));
  ASSERT_TRUE(engine.SaveChanges());
  // Taken after the holds are saved, so any later difference could come only from aging.
  const std::string journal = test::ReadFileBytes(Data(kJournalFileName));
  engine.Timer1_Timer();
  engine.Timer1_Timer();
  ASSERT_EQ(Task(second, field::kQueuePriority), "000102");
  ASSERT_TRUE(engine.SaveChanges());
  EXPECT_EQ(test::ReadFileBytes(Data(kJournalFileName)), journal);

  // The release changes the second task, so its row is written with the aging it has gathered:
  // 000100 plus three ticks is 000103. The first task's row was last written with its hold, before
  // those ticks, and still reads 000200 on disk.
  ASSERT_TRUE(ReleaseTaskHold(engine.commands(), second));
  engine.Timer1_Timer();
  ASSERT_TRUE(engine.SaveChanges());
  const JournalScan scan = ScanJournal(test::ReadFileBytes(Data(kJournalFileName)));
  // Guards the call to back(), which is undefined on an empty list.
  ASSERT_FALSE(scan.records.empty());
  EXPECT_EQ(scan.records.back().taskKey, second);
  const test::ReloadedQueue saved(server.paths());
  EXPECT_EQ(saved.Task(second, field::kQueuePriority), "000103");
  // The other task's aging waits for the checkpoint.
  EXPECT_EQ(saved.Task(first, field::kQueuePriority), "000200");
  // A checkpoint writes the first task's three ticks as well, which brings it from 000200 to
  // 000203.
  ASSERT_TRUE(engine.SaveQueueDatabase());
  EXPECT_EQ(test::ReloadedQueue(server.paths()).Task(first, field::kQueuePriority), "000203");
}

}  // namespace
}  // namespace k5
