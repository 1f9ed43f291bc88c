/*
 * Checks how a save and a restore pick between the two backup generations, Jobs.bk1 with Steps.bk1
 * and Jobs.bk2 with Steps.bk2. The slot choice is first tested alone, on files whose only
 * meaningful property is their modification time. The later tests run whole saves through
 * SaveQueueDatabase and find the generation that was written by comparing its bytes with the
 * database just saved. A second DatabaseBackups object plays the part of a restarted server.
 */
#include "core/database/database_backups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/ciphers/cipher_keys.h"
#include "core/database/queue_database.h"
#include "core/database/task_counter.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/scripted_random_source.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first flag picks the task or the step file and the second flag the generation. The folder is
// prefixed as it stands, so it has to end in a slash.
TEST(BackupFileNameTest, NamesTheFileOfEachGeneration) {
  EXPECT_EQ(BackupFileName("/q/$Data/", true, false), "/q/$Data/Jobs.bk1");
  EXPECT_EQ(BackupFileName("/q/$Data/", true, true), "/q/$Data/Jobs.bk2");
  EXPECT_EQ(BackupFileName("/q/$Data/", false, false), "/q/$Data/Steps.bk1");
  EXPECT_EQ(BackupFileName("/q/$Data/", false, true), "/q/$Data/Steps.bk2");
}

// The task backups' times, as nanoseconds after a whole second; none for a missing file.
struct BackupTimes {
  std::string name;
  std::optional<int> first;
  std::optional<int> second;
  int forSave;
  int forRestore;
};

class ChooseBackupSlotTest : public ::testing::TestWithParam<BackupTimes> {
 protected:
  ChooseBackupSlotTest() { fs::create_directories(dataPath); }

  test::TempHome home;
  const std::string dataPath = home.root() + "/$Data/";
};

TEST_P(ChooseBackupSlotTest, WritesTheOlderAndRestoresTheNewerAtFullResolution) {
  // Cutting the base time to a whole second puts offsets such as 100 and 200 nanoseconds inside
  // the same second. A comparison in whole seconds would take those two files for equally old.
  const auto second = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
  const std::pair<bool, std::optional<int>> files[] = {{false, GetParam().first},
                                                       {true, GetParam().second}};
  for (const auto& [secondGeneration, nanoseconds] : files) {
    if (!nanoseconds) continue;
    const std::string path = BackupFileName(dataPath, true, secondGeneration);
    test::WriteFileBytes(path, "x");
    fs::last_write_time(path, second + std::chrono::nanoseconds(*nanoseconds));
  }
  // The step backups' times never count.
  test::WriteFileBytes(BackupFileName(dataPath, false, false), "x");
  EXPECT_EQ(ChooseBackupSlot(dataPath, true), GetParam().forSave);
  EXPECT_EQ(ChooseBackupSlot(dataPath, false), GetParam().forRestore);
}

// A missing generation is the first choice for a save and is passed over by a restore. With 100
// and 200, generation 1 is older, so a save takes 1 and a restore takes 2. Equal times give 2 for
// both.
INSTANTIATE_TEST_SUITE_P(
    Times, ChooseBackupSlotTest,
    ::testing::Values(BackupTimes{"Neither", std::nullopt, std::nullopt, 1, kNoBackupSlot},
                      BackupTimes{"OnlyTheFirst", 5, std::nullopt, 2, 1},
                      BackupTimes{"OnlyTheSecond", std::nullopt, 5, 1, 2},
                      BackupTimes{"FirstOlderWithinTheSecond", 100, 200, 1, 2},
                      BackupTimes{"SecondOlderWithinTheSecond", 200, 100, 2, 1},
                      BackupTimes{"EqualTimes", 300, 300, 2, 2}),
    [](const auto& test) { return test.param.name; });

class BackupGenerationTest : public test::QueueFixture {
 protected:
  BackupGenerationTest() { fs::create_directories(paths.DataPath); }

  // Saves a queue of `tasks` tasks and gives the generation that got its copy.
  int SaveAndFindGeneration(int tasks) {
    lists.taskStore().Clear();
    for (int task = 1; task <= tasks; ++task) {
      AddTask("00000" + std::to_string(task) + "-T", "T" + std::to_string(task));
    }
    EXPECT_TRUE(SaveQueueDatabase(database));
    const std::string jobs = test::ReadFileBytes(paths.DataPath + "Jobs.dat");
    const std::string steps = test::ReadFileBytes(paths.DataPath + "Steps.dat");
    for (const bool second : {false, true}) {
      // Both files have to match, so a generation that got only half of the copy gives 0. Callers
      // pass a different task count each time, because an equal older copy in generation 1 could
      // be taken for the new one.
      if (test::ReadFileBytes(BackupFileName(paths.DataPath, true, second)) == jobs &&
          test::ReadFileBytes(BackupFileName(paths.DataPath, false, second)) == steps) {
        return second ? 2 : 1;
      }
    }
    return 0;
  }

  CipherKeys keys = CipherKeys::BuiltIn();
  test::ScriptedRandomSource random{{3, 5, 8}};
  TaskCounter counter;
  DatabaseBackups backups;
  DatabaseContext database{lists, paths,  settings, log,     console,
                           keys,  random, context,  counter, backups};
};

TEST_F(BackupGenerationTest, ThreeSavesAlternateStartingWithTheMissingGeneration) {
  EXPECT_EQ(SaveAndFindGeneration(1), 1);
  EXPECT_EQ(SaveAndFindGeneration(2), 2);
  EXPECT_EQ(SaveAndFindGeneration(3), 1);
  // The third save has to leave generation 2 alone, so the task that only it contains must not
  // turn up there.
  EXPECT_EQ(test::ReadFileBytes(paths.DataPath + "Jobs.bk2").find("T3"), std::string::npos);
}

TEST_F(BackupGenerationTest, TheFirstSaveOfAProcessOverwritesTheOlderGeneration) {
  EXPECT_EQ(SaveAndFindGeneration(1), 1);
  EXPECT_EQ(SaveAndFindGeneration(2), 2);
  // The next process finds generation 1 older and starts there.
  const auto now = fs::file_time_type::clock::now();
  // Generation 2 is made the older by one nanosecond although it was written last. Plain
  // alternation would go on with generation 1, so a copy in generation 2 shows that the new object
  // went by the file times.
  fs::last_write_time(paths.DataPath + "Jobs.bk2", now - 1ns);
  fs::last_write_time(paths.DataPath + "Jobs.bk1", now);
  DatabaseBackups nextProcess;
  DatabaseContext next{lists, paths,  settings, log,     console,
                       keys,  random, context,  counter, nextProcess};
  lists.taskStore().Clear();
  ASSERT_TRUE(SaveQueueDatabase(next));
  // The emptied task store is saved as an empty Jobs file, which tells the new copy from both
  // earlier ones.
  EXPECT_EQ(test::ReadFileBytes(paths.DataPath + "Jobs.bk2"), "");
  EXPECT_NE(test::ReadFileBytes(paths.DataPath + "Jobs.bk1"), "");
}

}  // namespace
}  // namespace k5
