/*
 * Saves and loads the last task number, which is kept twice: in the settings and in a small text
 * file. The first argument of TaskNumberStore selects saving (true) or loading (false). A load
 * returns the larger of the two stored numbers and leaves the counter for the caller to set; a
 * save returns 0.
 */
#include "core/database/task_number_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/database/task_counter.h"
#include "core/text/number_text.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;

class TaskNumberStoreTest : public ::testing::Test {
 protected:
  // The folder path is built from home, so home must be declared before dataPath.
  TaskNumberStoreTest() { fs::create_directories(dataPath); }

  std::string File() const { return test::ReadFileBytes(dataPath + "TaskNO.dat"); }
  std::string Setting() const { return settings.GetRegSetting("ServerSettings", "JobNumber", ""); }

  test::TempHome home;
  test::MemorySettingsStore settings;
  TaskCounter counter;
  const std::string dataPath = home.root() + "/queue/$Data/";
};

// An absent optional means nothing is stored at all, which is a different case from a stored empty
// text.
struct StoredNumbers {
  std::string name;
  std::optional<std::string> file;
  std::optional<std::string> setting;
  int32_t loaded;
};

class TaskNumberLoadTest : public TaskNumberStoreTest,
                           public ::testing::WithParamInterface<StoredNumbers> {};

TEST_P(TaskNumberLoadTest, GivesTheLargerOfFileAndSetting) {
  if (GetParam().file) test::WriteFileBytes(dataPath + "TaskNO.dat", *GetParam().file);
  if (GetParam().setting) settings.Set("ServerSettings", "JobNumber", *GetParam().setting);
  // The 7 matches none of the loaded values, so a load that changed the counter would be noticed.
  counter.SetLastJobNumber(7);
  EXPECT_EQ(TaskNumberStore(false, counter, settings, dataPath), GetParam().loaded);
  EXPECT_EQ(counter.LastJobNumber(), 7);
}

// Text that is not a number gives way to the other source, and with neither present the result is
// 0. A fraction is rounded, so 41.6 loads as 42.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskNumberLoadTest,
    ::testing::Values(StoredNumbers{"SettingAhead", " 120 \r\n", "125", 125},
                      StoredNumbers{"FileAhead", " 130 \r\n", "125", 130},
                      StoredNumbers{"MissingFile", std::nullopt, "125", 125},
                      StoredNumbers{"NothingStored", std::nullopt, std::nullopt, 0},
                      StoredNumbers{"EmptyFile", "", "9", 9},
                      StoredNumbers{"FileNoNumber", "many\r\n", "9", 9},
                      StoredNumbers{"OnlyTheFirstLineCounts", " 40 \r\n 900 \r\n", "9", 40},
                      StoredNumbers{"FractionRoundsToNearest", "41.6", "9", 42},
                      StoredNumbers{"SettingNoNumber", " 12 \r\n", "x", 12}),
    [](const auto& test) { return test.param.name; });

TEST_F(TaskNumberStoreTest, SavesTheSettingAndTheFileLine) {
  counter.SetLastJobNumber(125);
  EXPECT_EQ(TaskNumberStore(true, counter, settings, dataPath), 0);
  EXPECT_EQ(Setting(), "125");
  EXPECT_EQ(File(), " 125 \r\n");
  // Written whole under a temporary name that does not stay.
  EXPECT_EQ(std::distance(fs::directory_iterator(dataPath), fs::directory_iterator()), 1);
  EXPECT_EQ(TaskNumberStore(false, counter, settings, dataPath), 125);
}

TEST_F(TaskNumberStoreTest, AfterTheLastNumberTheNextSaveStoresZeroAndTheNextTaskIsOne) {
  // The highest number is stored as 0, so a later load also leads to task 1.
  counter.SetLastJobNumber(999999);
  EXPECT_EQ(TaskNumberStore(true, counter, settings, dataPath), 0);
  EXPECT_EQ(Setting(), "0");
  EXPECT_EQ(File(), " 0 \r\n");
  EXPECT_EQ(PadNumber(counter.TakeNextTaskNumber([](int32_t) { return false; }), 6), "000001");
}

TEST_F(TaskNumberStoreTest, AFileThatCannotBeWrittenWritesTheSettingOnceMore) {
  counter.SetLastJobNumber(77);
  // Without the folder the file cannot be created. One settings write belongs to the normal save
  // and the second to the failure path.
  fs::remove(dataPath);
  EXPECT_EQ(TaskNumberStore(true, counter, settings, dataPath), 0);
  EXPECT_EQ(settings.writeCount(), 2);
  EXPECT_EQ(Setting(), "77");
}

}  // namespace
}  // namespace k5
