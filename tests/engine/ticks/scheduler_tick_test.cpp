/*
 * Checks what SchedulerTick does to the queue: it raises priorities, starts "Ready" tasks while a
 * slot is free, and then releases "Waiting" tasks that are due. The order matters, since starts
 * are decided on the raised priorities and a task released by one tick can start at the next at
 * the earliest. The tests add rows, tick, and read the rows, the runner's launches, the log and
 * the counters of saves and refreshes. The tick state lives in the fixture, so errors already
 * logged are remembered from tick to tick.
 */
#include "engine/ticks/scheduler_tick.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/database/requeue_task.h"
#include "core/database/task_counter.h"
#include "core/folders/run_folders.h"
#include "core/store/changed_rows.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"
#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/schedule_rules.h"
#include "engine/steps/engine_context.h"
#include "tests/engine/recording_step_control.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_step_runner.h"

namespace k5 {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Takes the place of the main view and counts its refreshes. The info file is reported as written,
// though nothing is.
class CountingViewRefresh final : public TaskViewRefresh {
 public:
  void RefreshMainView() override { ++refreshes; }
  bool WriteTaskInfoFile(const std::string&) override { return true; }

  int refreshes = 0;
};

// A run that happens once, due since the morning of the fixture's day.
const std::string kOneTimeRepeat = "0000" + std::string(38, ' ') + "0000ED";

// A text counts wherever it stands, so a prefix such as badError also finds the longer entries
// that begin with it.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class SchedulerTickTest : public test::QueueFixture {
 protected:
  // A queued task of one step with its run folder made, as intake leaves it.
  std::string AddQueuedTask(int32_t number, const std::string& name, const std::string& status,
                            const std::string& priority, const Fields& fields = {}) {
    const std::string taskKey = TaskKey(number, name);
    const std::string id = PadNumber(number, 6);
    // The defaults make a row that can go through without delay: its SchTime is due, and JobRC
    // "01" lies inside the step's window 00-99. Tests override a field to hold a row back or to
    // make it fail.
    AddTask(taskKey, name,
            {{field::kID, id},
             {field::kStatus, status},
             {field::kClass, "A"},
             {field::kUserName, "ann"},
             {field::kDomain, "DOM"},
             {field::kJobReport, "Report"},
             {field::kQueuePriority, priority},
             {field::kCPU, "22"},
             {field::kSchTime, "2026-03-05 08:00:00"},
             {field::kRepeat, kOneTimeRepeat},
             {field::kAllR, "0001"},
             {field::kCurRepeat, "0"},
             {field::kSubTime, "2026-03-04 17:30:00"},
             {field::kCurStep, "0000"},
             {field::kAllSteps, "0001"},
             {field::kJobRC, "01"},
             {field::kMaxRC, "04"},
             {field::kRepCnt, "0"},
             {field::kRF, paths.QueuePath + "DOM/ann/" + name + "/" + id},
             {field::kPeakMem, "000000000"},
             {field::kIO, "00000000000000"},
             {field::kTCPU, "0:00:00:00:000"},
             {field::kUnits, "000000000"}});
    AddStep(taskKey, 1,
            {{field::kStepStatus, "Pending"},
             {field::kExecute, "Yes"},
             {field::kMinRC, "00"},
             {field::kMaxRC, "99"},
             {field::kCommand, "true"},
             {field::kWorkDir, "%K5S%"},
             {field::kBuffWidth, "0080"},
             {field::kBuffHeight, "0300"},
             {field::kSPeakMem, "0"},
             {field::kSIO, "0"},
             {field::kSTCPU, "0:00:00:00:000"},
             {field::kSUnits, "0"},
             {field::kParent, taskKey}});
    EXPECT_TRUE(EnsureTaskFolders(context, paths, taskKey));
    // The overrides come after the folders, so a test can put unreadable text into a row without
    // disturbing the setup of its run folder.
    for (const auto& [key, value] : fields) lists.WIN(kTaskStore, taskKey, key, value);
    return taskKey;
  }

  // The save function just counts and reports success, so saves tells how many times the ticks
  // asked for one.
  void Tick() {
    SchedulerTick(
        {engine, lists.taskSets(), schedule, console, [this] { return ++saves > 0; }, saved, state});
  }

  std::string Task(const std::string& taskKey, std::string_view field) const {
    return lists.GFL(kTaskStore, taskKey, field);
  }

  // Reads the rows in their present order, which the sort tests compare. Positions run from 1 to
  // RowCount() inclusive.
  std::vector<std::string> RowOrder() const {
    std::vector<std::string> keys;
    for (int position = 1; position <= lists.taskStore().RowCount(); ++position) {
      keys.push_back(lists.taskStore().RowAt(position).Key());
    }
    return keys;
  }

  // Members are constructed in the order they are declared, and the later ones are built from the
  // earlier: requeue takes counter; engine takes runner, control, refresh and requeue; schedule
  // takes engine.commands and holidays. Moving one above something it is built from would hand it
  // a member that does not exist yet.
  test::ScriptedStepRunner runner;
  test::RecordingStepControl control;
  CountingViewRefresh refresh;
  TaskCounter counter;
  RequeueContext requeue{lists, paths, counter, context, console};
  EngineContext engine{lists,   settings, paths, context, runner, {lists, control, refresh},
                       requeue, 7};
  HolidayCalendar holidays{paths};
  ScheduleContext schedule{lists, context, paths, engine.commands, holidays};
  SchedulerTickState state;
  int saves = 0;
  // The task rows the saves would write.
  ChangedRows saved{lists.taskStore()};
};

TEST_F(SchedulerTickTest, AgingRaisesEveryUnfinishedPriorityByOne) {
  struct Case {
    std::string status;
    std::string priority;
    std::string aged;
  };
  // Numbers are padded to six digits and may grow longer: "000999" becomes "001000" and "999999"
  // becomes "1000000". 2000000000 is still raised by one, while 2000000001 starts over and comes
  // out as "000002". "000000" and the empty text stay as they are, and so do the priorities of
  // completed rows.
  const std::vector<Case> cases = {
      {"Waiting", "000123", "000124"},
      {"Waiting", "000000", "000000"},
      {"Waiting", "2000000000", "2000000001"},
      {"Waiting", "2000000001", "000002"},
      {"Waiting", "", ""},
      {"Waiting - Hold", "000007", "000008"},
      {"Ready - Hold", "000999", "001000"},
      {"Waiting - Hold", "999999", "1000000"},
      {"Complete", "000050", "000050"},
      {"Complete - Cancelled", "000050", "000050"},
  };
  std::vector<std::string> keys;
  for (const Case& c : cases) {
    // A dependency that never ends keeps the waiting rows from being released.
    keys.push_back(AddQueuedTask(static_cast<int32_t>(keys.size() + 1), "T", c.status, c.priority,
                                 {{field::kDependency, "Nobody"}}));
  }

  Tick();

  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Task(keys[i], field::kQueuePriority), cases[i].aged)
        << cases[i].status << " " << cases[i].priority;
  }
  // The "Ready - Hold" row has aged like the others but must not start.
  EXPECT_THAT(runner.launches, IsEmpty());
  EXPECT_EQ(LogText(), "");
}

// Two priorities as queued, before the tick raises them, and whether the first task wins the slot.
struct StartOrderCase {
  std::string name;
  std::string firstPriority;
  std::string secondPriority;
  bool firstStarts;

  friend void PrintTo(const StartOrderCase& c, std::ostream* out) { *out << c.name; }
};

class StartOrderTest : public SchedulerTickTest,
                       public ::testing::WithParamInterface<StartOrderCase> {};

// One slot: the higher "Queue Priority" text starts, the other waits for a free slot.
TEST_P(StartOrderTest, HigherPriorityTextStartsFirst) {
  const StartOrderCase& c = GetParam();
  const std::string first = AddQueuedTask(1, "First", "Ready", c.firstPriority);
  const std::string second = AddQueuedTask(2, "Second", "Ready", c.secondPriority);
  const std::string& winner = c.firstStarts ? first : second;
  const std::string& loser = c.firstStarts ? second : first;

  Tick();

  EXPECT_EQ(Task(winner, field::kStatus), "Running");
  EXPECT_EQ(Task(loser, field::kStatus), "Ready");
  ASSERT_THAT(runner.launches, SizeIs(1));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(console.treeLoads, 1);

  // The slot is still taken, so the loser goes on waiting and nothing more is launched.
  Tick();
  EXPECT_EQ(Task(loser, field::kStatus), "Ready");
  EXPECT_THAT(runner.launches, SizeIs(1));

  // The winner's run ended and gave its slot back.
  lists.WIN(kTaskStore, winner, field::kStatus, "Complete");
  lists.WIN(kTaskStore, winner, field::kJobIndex, "");
  // Together with the emptied JobIndex, this does by hand what MonitorTick does when a run ends.
  slots.FreeJobIndex(1);
  Tick();
  EXPECT_EQ(Task(loser, field::kStatus), "Running");
  EXPECT_THAT(runner.launches, SizeIs(2));
  EXPECT_EQ(LogText(), "");
}

// HigherNumber compares "000121" with "000131", where text and number agree. In TextOrder "9"
// sorts above "1", so "999999" wins although it is the smaller number; the two orders can part
// once the lengths differ.
INSTANTIATE_TEST_SUITE_P(
    Priorities, StartOrderTest,
    ::testing::Values(StartOrderCase{"HigherNumber", "000120", "000130", false},
                      // After aging: "999999" against "1000001", compared as text.
                      StartOrderCase{"TextOrder", "999998", "1000000", true}),
    [](const ::testing::TestParamInfo<StartOrderCase>& param) { return param.param.name; });

TEST_F(SchedulerTickTest, ReleasedTaskStartsAtTheNextTickAtTheEarliest) {
  const std::string waiting = AddQueuedTask(1, "Deploy", "Waiting", "000100");

  // The release pass comes after the start pass, so this tick can turn the row "Ready" but not
  // launch it. A release alone asks for no save; the start at the second tick does.
  Tick();
  EXPECT_EQ(Task(waiting, field::kStatus), "Ready");
  EXPECT_EQ(Task(waiting, field::kNIzv), "0");
  EXPECT_THAT(runner.launches, IsEmpty());
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(console.treeLoads, 1);

  Tick();
  EXPECT_EQ(Task(waiting, field::kStatus), "Running");
  EXPECT_THAT(runner.launches, SizeIs(1));
  EXPECT_EQ(saves, 1);
}

// A burst of new tasks, each of which gets its next run at its first check: the view is
// refreshed once after the release pass, not once for each task.
TEST_F(SchedulerTickTest, TheReleasePassRefreshesTheViewOnce) {
  constexpr int32_t kTasks = 40;
  std::vector<std::string> later;
  // These tasks are due a day later, so the pass writes their next run into CurRepeat and leaves
  // them waiting. Now is due already and becomes "Ready" in the same pass: 41 rows change, with
  // one refresh.
  for (int32_t n = 1; n <= kTasks; ++n) {
    later.push_back(AddQueuedTask(n, "Later" + std::to_string(n), "Waiting", "000100",
                                  {{field::kSchTime, "2026-03-06 08:00:00"}}));
  }
  const std::string due = AddQueuedTask(kTasks + 1, "Now", "Waiting", "000100");

  Tick();
  EXPECT_EQ(refresh.refreshes, 1);
  EXPECT_EQ(Task(later.back(), field::kCurRepeat), "2026-03-06 08:00:00");
  EXPECT_EQ(Task(due, field::kStatus), "Ready");
  // Nothing moved at this tick: no refresh.
  Tick();
  EXPECT_EQ(refresh.refreshes, 1);
}

TEST_F(SchedulerTickTest, DependencyIsReleasedOnlyWhenMarkedSatisfied) {
  // A "$" in front of the name marks a dependency as satisfied. Without it the row is passed over;
  // with it the row is released and the mark taken off, so "$Build" ends as "Build". A hold blocks
  // the release and keeps the mark, while aging goes on from 100 to 101.
  const std::string pending =
      AddQueuedTask(1, "Deploy", "Waiting", "000100", {{field::kDependency, "Build"}});
  const std::string satisfied =
      AddQueuedTask(2, "Report", "Waiting", "000100", {{field::kDependency, "$Build"}});
  const std::string held =
      AddQueuedTask(3, "Archive", "Waiting - Hold", "000100", {{field::kDependency, "$Build"}});

  Tick();

  EXPECT_EQ(Task(pending, field::kStatus), "Waiting");
  EXPECT_EQ(Task(pending, field::kDependency), "Build");
  // Not even asked: its schedule stays unchecked.
  EXPECT_EQ(Task(pending, field::kCurRepeat), "0");
  EXPECT_EQ(Task(satisfied, field::kStatus), "Ready");
  EXPECT_EQ(Task(satisfied, field::kDependency), "Build");
  EXPECT_EQ(Task(held, field::kStatus), "Waiting - Hold");
  EXPECT_EQ(Task(held, field::kDependency), "$Build");
  EXPECT_EQ(Task(held, field::kQueuePriority), "000101");
}

TEST_F(SchedulerTickTest, NoFreeSlotEndsTheStartPassButNotTheRelease) {
  // Takes the one slot before the tick, so that neither "Ready" task can start.
  ASSERT_TRUE(slots.TakeJobIndex(1));
  // Priority 200 puts First ahead of Second. The start pass must stop there, before it reads
  // Second's broken CurStep, and the release pass must still reach Third.
  AddQueuedTask(1, "First", "Ready", "000200");
  // Were it looked at, its step count would fail and be logged.
  AddQueuedTask(2, "Second", "Ready", "000100", {{field::kCurStep, "x"}});
  const std::string waiting = AddQueuedTask(3, "Third", "Waiting", "000300");

  Tick();

  EXPECT_THAT(runner.launches, IsEmpty());
  EXPECT_EQ(Task(waiting, field::kStatus), "Ready");
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(saves, 0);
}

struct SortCase {
  std::string name;
  std::string_view column;  // empty: the row text
  SortOrder order;
  std::vector<std::string> rowsAfter;

  friend void PrintTo(const SortCase& c, std::ostream* out) { *out << c.name; }
};

class SortRestoreTest : public SchedulerTickTest, public ::testing::WithParamInterface<SortCase> {};

// The sort set on the store must hold again after the tick, even when a row has failed on the way.
TEST_P(SortRestoreTest, StoreGetsBackItsSortAlsoAfterABadRow) {
  const SortCase& c = GetParam();
  Store& store = lists.taskStore();
  AddQueuedTask(1, "Alpha", "Waiting", "000100", {{field::kDependency, "Nobody"}});
  // Bravo has the highest priority among the "Ready" rows, so its unreadable JobRC fails before
  // Charlie gets its turn.
  AddQueuedTask(2, "Bravo", "Ready", "000500", {{field::kJobRC, "bad"}});
  AddQueuedTask(3, "Charlie", "Ready", "000300");
  AddQueuedTask(4, "Delta", "Complete", "000900");
  // The sort key is the column's position less one; 0 stands for the row text.
  store.SetSortKey(c.column.empty() ? 0 : store.ColumnPosition(c.column) - 1);
  store.SetSortOrder(c.order);

  Tick();

  EXPECT_EQ(store.SortKey(), c.column.empty() ? 0 : store.ColumnPosition(c.column) - 1);
  EXPECT_EQ(store.GetSortOrder(), c.order);
  EXPECT_TRUE(store.Sorted());
  EXPECT_EQ(RowOrder(), c.rowsAfter);
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while checking queue. (000002-Bravo)"));
  // With a single slot, this also shows that Bravo's failed start did not keep it.
  EXPECT_EQ(Task(TaskKey(3, "Charlie"), field::kStatus), "Running");
}

// Descending by status gives "Waiting", "Running", "Ready", "Complete"; "Running" stands before
// "Ready" because "u" sorts after "e". Charlie got its place by starting in this very tick, so the
// sort must be applied to the changed rows; bringing back the earlier order would not do.
INSTANTIATE_TEST_SUITE_P(
    Sorts, SortRestoreTest,
    ::testing::Values(SortCase{"TaskName",
                               "",
                               SortOrder::kAscending,
                               {"000001-Alpha", "000002-Bravo", "000003-Charlie", "000004-Delta"}},
                      // Charlie is "Running" now.
                      SortCase{"StatusDescending",
                               field::kStatus,
                               SortOrder::kDescending,
                               {"000001-Alpha", "000003-Charlie", "000002-Bravo", "000004-Delta"}}),
    [](const ::testing::TestParamInfo<SortCase>& param) { return param.param.name; });

TEST_F(SchedulerTickTest, BadRowIsLoggedOnceAndTheOthersAreServed) {
  // Fails in the aging and in the release pass alike.
  const std::string bad = AddQueuedTask(1, "Broken", "Waiting", "abc", {{field::kRepeat, "x"}});
  // Stuck outranks Ready with 900 against 100, so its start is tried first and fails on the step's
  // MinRC. The row behind it must still get the slot.
  const std::string badStart = AddQueuedTask(2, "Stuck", "Ready", "000900");
  lists.WIN(kStepStore, StepKey(badStart, 1), field::kMinRC, "low");
  const std::string ready = AddQueuedTask(3, "Ready", "Ready", "000100");
  const std::string waiting = AddQueuedTask(4, "Waiting", "Waiting", "000100");
  const std::string badError = "Error occurred while checking queue. (" + bad + ")\r\n\r\n";
  const std::string startError = "Error occurred while checking queue. (" + badStart + ")\r\n\r\n";

  // Three ticks give each error three chances to be logged.
  for (int tick = 0; tick < 3; ++tick) Tick();

  EXPECT_EQ(Task(ready, field::kStatus), "Running");
  EXPECT_EQ(Task(waiting, field::kStatus), "Ready");
  // Raised once per tick, from 100 to 103. The task was released at the first tick and has aged on
  // as "Ready" since, because the one slot is taken.
  EXPECT_EQ(Task(waiting, field::kQueuePriority), "000103");
  const std::string logged = LogText();
  // LogEntry gives a whole entry, so this finds the "Type mismatch" one alone. The next count uses
  // the bare prefix and so takes in the row's other error too, whose text differs.
  EXPECT_EQ(Occurrences(logged, LogEntry(badError + "Type mismatch")), 1u);
  EXPECT_EQ(Occurrences(logged, badError), 2u);  // once for its priority, once for its schedule
  EXPECT_EQ(Occurrences(logged, startError), 1u);

  // Another error of the same row is logged again, once.
  lists.WIN(kTaskStore, bad, field::kQueuePriority, "99999999999");
  // 99999999999 does not fit a 32-bit number, so aging now fails with "Overflow" instead of "Type
  // mismatch". The schedule error is the same as before and is not logged again, so the prefix
  // count rises from 2 to 3.
  for (int tick = 0; tick < 2; ++tick) Tick();
  EXPECT_EQ(Occurrences(LogText(), LogEntry(badError + "Overflow")), 1u);
  EXPECT_EQ(Occurrences(LogText(), badError), 3u);
}

}  // namespace
}  // namespace k5
