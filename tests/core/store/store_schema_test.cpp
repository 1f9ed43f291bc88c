/*
 * Compares the columns that CreateListColumns builds with hand-written tables of key, caption,
 * visibility and alignment. Further tests check how Show- settings decide the marks of some task
 * columns, that step columns ignore such settings, and that the view is asked for its visible
 * columns only after the matching store is filled. Both stores come out without rows and already
 * sorted.
 */
#include "core/store/store_schema.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/console_view.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

// 'a' always shown, 's' shown by setting, 'n' never shown; right for right alignment.
struct ExpectedColumn {
  const char* key;
  const char* caption;
  char shown;
  bool right;
};

// The order of entries is part of the check. A column put in the middle would shift the cell index
// of each one after it; Status, for example, is third here and therefore cell 2.
const std::vector<ExpectedColumn> kExpectedTaskColumns = {
    {"JobName", "Task Name", 'a', false},
    {"ID", "ID Number", 'a', false},
    {"Status", "Task Status", 'a', false},
    {"Class", "Class", 's', false},
    {"UserName", "User Name", 's', false},
    {"Password", "Password", 'n', false},
    {"Domain", "Domain", 's', false},
    {"Server", "Computer", 's', false},
    {"JobReport", "Task Report File", 'n', false},
    {"Dependency", "Dependent Task", 's', false},
    {"Queue Priority", "Queue Priority", 's', false},
    {"CPU", "CPU Priority", 's', false},
    {"SchTime", "Scheduled Time", 's', false},
    {"Repeat", "Task Repeat", 'n', false},
    {"AllR", "Repetition", 's', false},
    {"CurRepeat", "Next Run Time", 's', false},
    {"SubTime", "Submit Time", 's', false},
    {"JobIndex", "Task Index", 'n', false},
    {"CurStep", "Current Step", 's', false},
    {"AllSteps", "All Steps", 's', false},
    {"JobRC", "Task RC", 's', false},
    {"MaxRC", "Max RC", 's', false},
    {"NIzv", "NIzv", 'n', false},
    {"RepCnt", "RepCnt", 'n', false},
    {"RF", "Root Folder", 'n', false},
    {"MaxRunTime", "Max Running Time", 's', false},
    {"PeakMem", "Peak Mem Usage", 's', true},
    {"IO", "I/O Count", 's', true},
    {"TCPU", "CPU Time", 's', true},
    {"Units", "System Units", 's', true},
    {"RepCancel", "RepCancel", 'n', false},
    {"Start", "Start", 'n', false},
    {"End", "End", 'n', false},
};

// No entry is marked 's', because settings do not affect step columns. MaxRC is also a task
// column, which works because each store keeps its own column keys.
const std::vector<ExpectedColumn> kExpectedStepColumns = {
    {"Steps", "Steps", 'a', false},
    {"StepStatus", "Step Status", 'a', false},
    {"Execute", "Execute", 'a', false},
    {"StepRC", "Step RC", 'a', false},
    {"SPeakMem", "Peak Mem Usage", 'a', true},
    {"SSMem", "Mem Usage In System Units ", 'n', false},
    {"SIO", "I/O Count", 'a', true},
    {"STCPU", "CPU Time", 'a', true},
    {"SUnits", "System Units", 'a', true},
    {"MinRC", "Min RC", 'a', false},
    {"MaxRC", "Max RC", 'a', false},
    {"Command", "Command", 'n', false},
    {"FileRC", "FileRC", 'n', false},
    {"WorkDir", "Working Directory", 'n', false},
    {"Environ", "Environment", 'n', false},
    {"BuffHeight", "Buffer Height", 'n', false},
    {"BuffWidth", "Buffer Widht", 'n', false},
    {"Parent", "Parent", 'n', false},
};

// ASSERT_EQ needs a void function and leaves just this helper when the counts differ, which keeps
// the loop from reading past the end of the expected table.
void ExpectSchema(const Store& store, const std::vector<ExpectedColumn>& expected) {
  ASSERT_EQ(store.ColumnCount(), static_cast<int>(expected.size()));
  for (int p = 1; p <= store.ColumnCount(); ++p) {
    // Store positions start at 1, vector indexes at 0.
    const ExpectedColumn& want = expected[static_cast<size_t>(p - 1)];
    const StoreColumn& column = store.ColumnAt(p);
    SCOPED_TRACE(want.key);
    EXPECT_EQ(column.key, want.key);
    EXPECT_EQ(column.caption, want.caption);
    // With no settings stored, a column shown by setting is shown.
    EXPECT_EQ(column.mark, want.shown == 'n' ? std::nullopt : std::optional<std::string>("1"));
    EXPECT_EQ(column.alignment, want.right ? ColumnAlignment::kRight : ColumnAlignment::kLeft);
    EXPECT_EQ(column.width, 0);
  }
}

// Leaves the columns unbuilt, since some tests must store settings first or pass a view of their
// own.
class StoreSchemaTest : public ::testing::Test {
 protected:
  test::MemorySettingsStore settings;
  test::FakeConsoleView view;
  QueueLists lists;
};

TEST_F(StoreSchemaTest, TaskStoreHasItsColumnsInOrder) {
  CreateListColumns(lists, settings, view);
  ExpectSchema(lists.taskStore(), kExpectedTaskColumns);
}

TEST_F(StoreSchemaTest, StepStoreHasItsColumnsInOrder) {
  CreateListColumns(lists, settings, view);
  ExpectSchema(lists.stepStore(), kExpectedStepColumns);
}

struct MarkCase {
  const char* column;
  std::optional<std::string> stored;  // the Show- setting; none when missing
  // No value means the column is never shown, which is not the same as "0", a column switched off
  // by its setting.
  std::optional<std::string> mark;
};

TEST_F(StoreSchemaTest, ShowSettingsGiveTheTaskColumnMarks) {
  // A stored text becomes the mark as it stands, so "yes" stays "yes" and is not turned into "1";
  // a missing setting gives "1".
  const std::vector<MarkCase> cases = {
      {"Class", std::nullopt, "1"},
      {"Class", "0", "0"},
      {"Class", "1", "1"},
      {"Class", "yes", "yes"},
      {"Units", "0", "0"},
      // Always shown whatever the setting says.
      {"ID", "0", "1"},
      // Never shown, even when a setting asks for it.
      {"Password", "1", std::nullopt},
      {"JobReport", "1", std::nullopt},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.stored.value_or("(missing)"));
    // New settings here and new lists below keep the columns and settings of one case out of the
    // next.
    test::MemorySettingsStore stored;
    if (c.stored) {
      // The setting's name is the prefix followed by the column key, as in Show-Class.
      stored.Set(section::kSettings, std::string(setting::kShowColumnPrefix) + c.column, *c.stored);
    }
    QueueLists fresh;
    CreateListColumns(fresh, stored, view);
    EXPECT_EQ(fresh.taskStore().Column(c.column).mark, c.mark);
  }
}

TEST_F(StoreSchemaTest, StepColumnsIgnoreShowSettings) {
  settings.Set(section::kSettings, "Show-StepRC", "0");
  settings.Set(section::kSettings, "Show-Command", "1");
  // MaxRC is a key in both stores, so this one setting gives the task column the mark "0" while
  // the step column stays at "1".
  settings.Set(section::kSettings, "Show-MaxRC", "0");
  CreateListColumns(lists, settings, view);
  EXPECT_EQ(lists.stepStore().Column("StepRC").mark, "1");
  EXPECT_EQ(lists.stepStore().Column("Command").mark, std::nullopt);
  EXPECT_EQ(lists.stepStore().Column("MaxRC").mark, "1");
  EXPECT_EQ(lists.taskStore().Column("MaxRC").mark, "0");
}

// Records how far the stores were built when the console was asked for its columns.
class BuildOrderView final : public ConsoleView {
 public:
  // Keeps a reference, so the lists must outlive this view and be the same ones that
  // CreateListColumns is given.
  explicit BuildOrderView(const QueueLists& lists) : lists_(lists) {}
  void ShowMessage(std::string_view, MessageIcon, std::string_view) override {}
  void ShowNotice(std::string_view, MessageIcon) override {}
  bool AskYesNo(std::string_view, MessageIcon, std::string_view, bool) override { return false; }
  bool HasTreeNode(std::string_view) const override { return false; }
  void LoadTree() override {}
  void RefreshMainView() override {}
  void SaveColumnWidths() override {}
  void BuildVisibleTaskColumns() override { builds.push_back(Counts('T')); }
  void BuildVisibleStepColumns() override { builds.push_back(Counts('S')); }

  std::vector<std::string> builds;

 private:
  // Gives the letter of the requested set followed by the task and step column counts at that
  // moment, such as "T33/0". The counts are read during the call, since afterwards both stores are
  // full and would show no order.
  std::string Counts(char which) const {
    return which + std::to_string(lists_.taskStore().ColumnCount()) + "/" +
           std::to_string(lists_.stepStore().ColumnCount());
  }
  const QueueLists& lists_;
};

TEST_F(StoreSchemaTest, ConsoleBuildsEachColumnSetOnceItsStoreIsComplete) {
  BuildOrderView order(lists);
  CreateListColumns(lists, settings, order);
  // The task columns are requested when all 33 exist and the step store has none; the step columns
  // follow once their 18 are in.
  EXPECT_EQ(order.builds, (std::vector<std::string>{"T33/0", "S33/18"}));
}

TEST_F(StoreSchemaTest, BothStoresStartSortedOnTheRowTextAscending) {
  CreateListColumns(lists, settings, view);
  for (const Store* store : {&lists.taskStore(), &lists.stepStore()}) {
    EXPECT_TRUE(store->Sorted());
    // Sort key 0 stands for the row text, while higher keys are cell indexes.
    EXPECT_EQ(store->SortKey(), 0);
    EXPECT_EQ(store->GetSortOrder(), SortOrder::kAscending);
    EXPECT_EQ(store->RowCount(), 0);
  }
  EXPECT_EQ(view.taskColumnBuilds, 1);
  EXPECT_EQ(view.stepColumnBuilds, 1);
}

}  // namespace
}  // namespace k5
