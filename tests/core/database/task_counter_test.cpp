/*
 * Checks how the next task number is chosen and when a number counts as taken. TakeNextTaskNumber
 * asks a caller-supplied predicate about each candidate, so the counter tests need no store;
 * TaskNumberInUse is checked separately against real rows and folders.
 */
#include "core/database/task_counter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/files/queue_paths.h"
#include "core/store/queue_lists.h"
#include "core/store/store_schema.h"
#include "core/text/app_error.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

TEST(TaskCounter, CountsOnAndWrapsAfter999999) {
  struct Case {
    int32_t last;
    int32_t expected;
  };
  // Values outside the range lead to 1 as well: 1000005 is above the highest number and -3 is
  // below zero.
  const Case cases[] = {{0, 1}, {41, 42}, {999998, 999999}, {999999, 1}, {1000005, 1}, {-3, 1}};
  for (const Case& c : cases) {
    TaskCounter counter;
    counter.SetLastJobNumber(c.last);
    EXPECT_EQ(counter.TakeNextTaskNumber([](int32_t) { return false; }), c.expected) << c.last;
    EXPECT_EQ(counter.LastJobNumber(), c.expected);
  }
}

TEST(TaskCounter, SkipsNumbersInUseAcrossTheWrap) {
  TaskCounter counter;
  counter.SetLastJobNumber(999998);
  // The search goes 999999, wraps to 1, then 2, all in use, and ends at 3.
  const std::set<int32_t> used = {999999, 1, 2};
  EXPECT_EQ(counter.TakeNextTaskNumber([&](int32_t n) { return used.contains(n); }), 3);
}

TEST(TaskCounter, EveryNumberInUseIsAnErrorThatKeepsTheCounter) {
  TaskCounter counter;
  counter.SetLastJobNumber(7);
  // The search has to end when no candidate is free, and the counter may change only once a number
  // has been found.
  EXPECT_THROW(counter.TakeNextTaskNumber([](int32_t) { return true; }), AppError);
  EXPECT_EQ(counter.LastJobNumber(), 7);
}

TEST(TaskCounter, AKeyInTheStoreOrARunFolderOnDiskIsInUse) {
  test::TempHome home;
  QueuePaths paths;
  paths.QueuePath = home.root() + "/queue/";
  std::filesystem::create_directories(paths.QueuePath + "DOM/ann/Backup/000007");
  QueueLists lists;
  test::MemorySettingsStore settings;
  test::FakeConsoleView view;
  CreateListColumns(lists, settings, view);
  lists.taskStore().AddRow("000005-Backup", "Backup");

  EXPECT_TRUE(TaskNumberInUse(lists, paths, "DOM", "ann", "Backup", 5));
  EXPECT_TRUE(TaskNumberInUse(lists, paths, "DOM", "ann", "Backup", 7));
  EXPECT_FALSE(TaskNumberInUse(lists, paths, "DOM", "ann", "Backup", 6));
  // Folders are looked up under the user, so ann's folder 000007 does not block bob. Likewise key
  // 000005-Backup does not block number 5 for another task name.
  EXPECT_FALSE(TaskNumberInUse(lists, paths, "DOM", "bob", "Backup", 7));
  EXPECT_FALSE(TaskNumberInUse(lists, paths, "DOM", "ann", "Other", 5));
}

}  // namespace
}  // namespace k5
