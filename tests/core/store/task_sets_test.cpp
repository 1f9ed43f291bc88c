/*
 * Drives the task and step stores with random changes and, after each one, compares the derived
 * row sets with a plain walk over the rows. The walk is the reference: it reads the cells anew and
 * picks rows by the condition a set stands for, so a set that missed a change differs from it.
 * Both sides are reduced to keys in store order, which makes a wrong order fail as well as a wrong
 * member. The fixture holds the stores with their columns, and a test returns once a round of
 * comparisons has failed.
 */
#include "core/store/task_sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates/date_texts.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/store/task_status.h"
#include "core/text/app_error.h"
#include "core/text/ascii_case.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

using Keys = std::vector<std::string>;

// Besides the plain statuses these hold near misses: "Running - Hold" folds to Running but is
// outside the running set, "Compl" counts as Complete by its first five characters, and "running"
// folds to Removed and so is unfinished.
constexpr std::array<std::string_view, 14> kStatuses = {"Waiting",
                                                        "Ready",
                                                        "Running",
                                                        "Running - Cancelling",
                                                        "Running - Hold",
                                                        "Complete",
                                                        "Complete - Cancelled",
                                                        "Complete - Unfinished",
                                                        "Removed",
                                                        "Waiting - Hold",
                                                        "Ready - Hold",
                                                        "",
                                                        "running",
                                                        "Compl"};
constexpr std::array<std::string_view, 7> kEnds = {"",
                                                   "2026-03-05 10:00:00",
                                                   "2026-03-05 10:00:01",
                                                   "2026-03-04 23:59:59",
                                                   "2026-03-06 08:00:00",
                                                   "not a date",
                                                   "2026-02-30 10:00:00"};
// The retention threshold the finished set is asked against: the ends above fall on both sides.
const DateTime kThreshold = DateTime::FromCivil(2026, 3, 5, 10, 0, 1);
constexpr int kKeys = 40;

// Compares rows by key instead of by pointer, so a failure prints readable names; the order of the
// rows is kept.
Keys KeysOf(const std::vector<const StoreRow*>& rows) {
  Keys keys;
  for (const StoreRow* row : rows) keys.push_back(row->Key());
  return keys;
}

// The store's rows that the test picks, walked from the first to the last.
Keys Walk(const Store& store, const std::function<bool(const StoreRow&)>& picked) {
  Keys keys;
  // Row positions run from 1 up to and including RowCount, so an empty store skips the loop.
  for (int position = 1; position <= store.RowCount(); ++position) {
    if (picked(store.RowAt(position))) keys.push_back(store.RowAt(position).Key());
  }
  return keys;
}

// The comparison is strict: against 10:00:01 an end of 10:00:00 is before, while 10:00:01 itself
// is not.
bool EndedBefore(const std::string& end, DateTime threshold) {
  try {
    return ParseDateText(end) < threshold;
  } catch (const AppError&) {
    return true;  // an End that is no date is always handed out, for the monitor to report
  }
}

// Both stores with their schema; random changes go through the store as the rest of the
// server makes them.
class TaskSetsTest : public ::testing::Test {
 protected:
  TaskSetsTest() { CreateListColumns(lists, settings, view); }

  std::string Cell(const StoreRow& row, std::string_view field) const {
    return row.Cell(lists.taskStore().CellIndex(field));
  }

  // Every set beside what a walk over every row finds.
  void ExpectSetsMatchAWalk() {
    const Store& tasks = lists.taskStore();
    const TaskSets& sets = lists.taskSets();
    const auto status = [&](const StoreRow& row) { return Cell(row, field::kStatus); };
    // Status alone is not enough here: a running row whose job index is empty must stay out of the
    // set.
    EXPECT_EQ(
        KeysOf(sets.Running()), Walk(tasks, [&](const StoreRow& row) {
          return (status(row) == status::kRunning || status(row) == status::kRunningCancelling) &&
                 !Cell(row, field::kJobIndex).empty();
        }));
    // Ready and Waiting want the exact status; "Ready - Hold" is in neither, yet the unfinished
    // set below has it.
    EXPECT_EQ(KeysOf(sets.Ready()),
              Walk(tasks, [&](const StoreRow& row) { return status(row) == status::kReady; }));
    EXPECT_EQ(KeysOf(sets.Waiting()),
              Walk(tasks, [&](const StoreRow& row) { return status(row) == status::kWaiting; }));
    // Works on the folded status, so an empty or unknown text, which folds to Removed, counts as
    // unfinished.
    EXPECT_EQ(KeysOf(sets.Unfinished()), Walk(tasks, [&](const StoreRow& row) {
                return BaseStatus(status(row)) != status::kComplete;
              }));
    // The caller's condition on the end is handed in, but a row whose end cannot be parsed is
    // expected whatever that condition says.
    EXPECT_EQ(KeysOf(sets.Finished([](DateTime end) { return end < kThreshold; })),
              Walk(tasks, [&](const StoreRow& row) {
                const std::string end = Cell(row, field::kEnd);
                // The empty test stands before the date test: a complete row without an end is not
                // in the set, and its text must not reach the parser.
                return BaseStatus(status(row)) == status::kComplete && !end.empty() &&
                       EndedBefore(end, kThreshold);
              }));
  }

  test::MemorySettingsStore settings;
  test::FakeConsoleView view;
  // Declared last, so it is built after the settings and the view and destroyed before them.
  QueueLists lists;
};

TEST_F(TaskSetsTest, EverySetMatchesAWalkOfAllRowsAfterEachRandomChange) {
  Store& tasks = lists.taskStore();
  const int statusColumn = tasks.ColumnPosition(field::kStatus);
  const int endColumn = tasks.ColumnPosition(field::kEnd);
  for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The output of mt19937 is fixed by the standard and the remainder adds nothing of the
    // library's own, so a seed named in a failure replays the same changes.
    const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
    // Gives one of 40 keys, 000001-T to 000040-T; so small a range makes changes hit existing rows
    // often.
    const auto anyKey = [&] { return TaskKey(static_cast<int32_t>(pick(kKeys)) + 1, "T"); };
    tasks.Clear();
    for (int change = 0; change < 600; ++change) {
      const std::string key = anyKey();
      const bool exists = tasks.HasRow(key);
      switch (pick(12)) {
        case 0:
        case 1:
          // Five one-letter texts for up to 40 rows give many equal ones, so sorting by text also
          // has to deal with ties.
          if (!exists) tasks.AddRow(key, std::string(1, static_cast<char>('a' + pick(5))));
          break;
        case 2:
          if (exists) tasks.RemoveRow(key);
          break;
        case 3: {
          // The rows are collected before the removal. The three draws may repeat a key, so the
          // list can hold the same row twice, and it can also be empty.
          std::vector<const StoreRow*> leaving;
          for (int n = 0; n < 3; ++n) {
            const std::string other = anyKey();
            if (tasks.HasRow(other)) leaving.push_back(&tasks.Row(other));
          }
          tasks.RemoveRows(leaving);
          break;
        }
        case 4:
        case 5:
        case 6:
          if (exists) lists.WIN(kTaskStore, key, field::kStatus, kStatuses[pick(kStatuses.size())]);
          break;
        case 7:
          // About one draw in three empties the job index, which must take a running row out of
          // the running set; any other draw can bring it back.
          if (exists) lists.WIN(kTaskStore, key, field::kJobIndex, pick(3) == 0 ? "" : "1");
          break;
        case 8:
          if (exists) lists.WIN(kTaskStore, key, field::kEnd, kEnds[pick(kEnds.size())]);
          break;
        case 9:
          // No set looks at the domain, so this write must leave them as they are.
          if (exists) lists.WIN(kTaskStore, key, field::kDomain, "D" + std::to_string(pick(3)));
          break;
        case 10: {
          // A new order, sorted on a field the sets are keyed on or on the name.
          const int keys[] = {0, statusColumn - 1, endColumn - 1};
          tasks.SetSortKey(keys[pick(3)]);
          tasks.SetSortOrder(pick(2) == 0 ? SortOrder::kAscending : SortOrder::kDescending);
          break;
        }
        default:
          // Now and then the store is emptied, as a load does, and the sets start over.
          if (pick(20) == 0) tasks.Clear();
          tasks.Resort();
          break;
      }
      ExpectSetsMatchAWalk();
      // Stops here because later comparisons would repeat the same mismatch; the trace names the
      // seed.
      if (HasFailure()) return;
    }
  }
}

TEST_F(TaskSetsTest, StepsOfATaskMatchAWalkOfAllStepRowsAfterEachRandomChange) {
  Store& steps = lists.stepStore();
  std::mt19937 random(7);
  const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
  const auto parent = [&] { return TaskKey(static_cast<int32_t>(pick(5)) + 1, "T"); };
  for (int change = 0; change < 600; ++change) {
    // Five tasks with four step numbers make 20 possible keys.
    const std::string key = StepKey(parent(), static_cast<int32_t>(pick(4)) + 1);
    switch (pick(4)) {
      case 0:
        // The number in the text is drawn apart from the one in the key, so steps with different
        // keys can share a text.
        if (!steps.HasRow(key)) steps.AddRow(key, StepText(static_cast<int32_t>(pick(4)) + 1));
        break;
      case 1:
        if (steps.HasRow(key)) steps.RemoveRow(key);
        break;
      case 2:
        // The parent may differ from the task in the key: 000001-T-Step2 can be moved under
        // 000003-T. Membership therefore has to follow the cell and not the key.
        if (steps.HasRow(key)) lists.WIN(kStepStore, key, field::kParent, parent());
        break;
      default:
        if (pick(30) == 0) steps.Clear();
        break;
    }
    // All five tasks are asked after each change, since a moved step must leave one list and join
    // another, and a task without steps must give an empty list.
    for (int number = 1; number <= 5; ++number) {
      const std::string task = TaskKey(number, "T");
      EXPECT_EQ(KeysOf(lists.stepsByTask().Rows(task)), Walk(steps, [&](const StoreRow& row) {
                  return lists.GFL(kStepStore, row.Key(), field::kParent) == task;
                }));
    }
    if (HasFailure()) return;
  }
}

TEST_F(TaskSetsTest, TasksByDependencyMatchAWalkIgnoringCaseAfterEachRandomChange) {
  Store& tasks = lists.taskStore();
  // Spellings of two names, a released one, a near miss and none.
  constexpr std::array<std::string_view, 7> kDependencies = {"Build",  "BUILD",  "build", "$Build",
                                                             "Deploy", "Build ", ""};
  std::mt19937 random(11);
  const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
  for (int change = 0; change < 600; ++change) {
    const std::string key = TaskKey(static_cast<int32_t>(pick(12)) + 1, "T");
    switch (pick(5)) {
      case 0:
        if (!tasks.HasRow(key)) tasks.AddRow(key, "T");
        break;
      case 1:
        if (tasks.HasRow(key)) tasks.RemoveRow(key);
        break;
      case 4:
        // The store emptied, as a load does, or a column added under its rows.
        if (pick(30) == 0) tasks.Clear();
        if (pick(30) == 0) {
          StoreColumn extra;
          // The number of the change keeps the column keys distinct within the run.
          extra.key = "Extra" + std::to_string(change);
          tasks.AddColumn(std::move(extra));
        }
        break;
      default:
        if (tasks.HasRow(key)) {
          lists.WIN(kTaskStore, key, field::kDependency, kDependencies[pick(kDependencies.size())]);
        }
        break;
    }
    // The names are asked in spellings that partly do not occur in the cells: "bUILD" must find
    // Build, BUILD and build, but neither "$Build" nor "Build " with its blank.
    for (const std::string_view name : {"Build", "bUILD", "Deploy", "$build", ""}) {
      EXPECT_EQ(KeysOf(lists.tasksByDependency().Rows(name)),
                Walk(tasks,
                     [&](const StoreRow& row) {
                       const std::string dependency =
                           lists.GFL(kTaskStore, row.Key(), field::kDependency);
                       // An empty name finds nothing, although rows with an empty dependency
                       // exist; without this test the walk would return them all.
                       return !name.empty() && AsciiUpper(dependency) == AsciiUpper(name);
                     }))
          << name;
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace k5
