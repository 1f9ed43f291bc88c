/*
 * Checks two searches for the subfolders of a folder that a caller's predicate picks by name: one
 * lists them with their write times, the other only tells whether there is one. Both return 0 or
 * an errno value and give their result through the last argument. Files and links to folders are
 * left out by both, a missing folder counts as empty, and a path that is a file is an error.
 */
#include "platform/subfolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// Leaves out the times, so that names can be compared in any order; a directory gives its entries
// in no fixed one.
std::vector<std::string> Names(const std::vector<Subfolder>& folders) {
  std::vector<std::string> names;
  for (const Subfolder& folder : folders) names.push_back(folder.name);
  return names;
}

TEST(ListSubfolders, GivesThePickedRealFoldersWithTheirWriteTimes) {
  test::TempHome home;
  const std::string folder = home.root() + "/names";
  fs::create_directories(folder + "/000001");
  fs::create_directories(folder + "/000002");
  fs::create_directories(folder + "/skipped");
  test::WriteFileBytes(folder + "/000003", "a file");
  fs::create_directories(home.root() + "/outside");
  // The target is a real folder and the predicate accepts the name, so only the entry being a link
  // keeps it out.
  fs::create_directory_symlink(home.root() + "/outside", folder + "/000004");
  const auto written = fs::file_time_type::clock::now() - std::chrono::hours(5);
  // Five hours back, so that the two folders have clearly different times and a swapped or current
  // time would show.
  fs::last_write_time(folder + "/000001", written);

  std::vector<Subfolder> found;
  ASSERT_EQ(ListSubfolders(
                folder, [](std::string_view name) { return name != "skipped"; }, found),
            0);
  EXPECT_THAT(Names(found), UnorderedElementsAre("000001", "000002"));
  for (const Subfolder& entry : found) {
    const auto expected = fs::last_write_time(folder + "/" + entry.name);
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is compared in nanoseconds.
    EXPECT_EQ(entry.lastWriteNs, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::file_clock::to_sys(expected).time_since_epoch())
                                     .count())
        << entry.name;
  }
}

TEST(ListSubfolders, AMissingFolderHasNoneAndAFileIsAnError) {
  test::TempHome home;
  // The stale entry shows that the list is emptied even when there is no folder to read.
  std::vector<Subfolder> found{{"stale", 1}};
  EXPECT_EQ(ListSubfolders(
                home.root() + "/missing", [](std::string_view) { return true; }, found),
            0);
  EXPECT_TRUE(found.empty());
  test::WriteFileBytes(home.root() + "/file", "x");
  EXPECT_EQ(ListSubfolders(
                home.root() + "/file", [](std::string_view) { return true; }, found),
            ENOTDIR);
}

TEST(MayHoldSubfolder, FindsAPickedFolderAndNeverAFileOrLink) {
  test::TempHome home;
  const std::string folder = home.root() + "/names";
  fs::create_directories(folder + "/000001");
  test::WriteFileBytes(folder + "/000002", "a file");
  fs::create_directories(home.root() + "/outside");
  fs::create_directory_symlink(home.root() + "/outside", folder + "/000003");
  struct Case {
    const char* picked;
    bool found;
  };
  // In turn a real folder, a file, a link to a folder, and a name that isn't there.
  for (const Case& c : {Case{"000001", true}, Case{"000002", false}, Case{"000003", false},
                        Case{"000004", false}}) {
    // Starts as the opposite of what is expected, so a result that was never set fails the test.
    bool found = !c.found;
    EXPECT_EQ(MayHoldSubfolder(
                  folder, [&](std::string_view name) { return name == c.picked; }, found),
              0);
    EXPECT_EQ(found, c.found) << c.picked;
  }
  bool found = true;
  EXPECT_EQ(MayHoldSubfolder(
                home.root() + "/missing", [](std::string_view) { return true; }, found),
            0);
  EXPECT_FALSE(found);
  EXPECT_EQ(MayHoldSubfolder(
                folder + "/000002", [](std::string_view) { return true; }, found),
            ENOTDIR);
}

}  // namespace
}  // namespace k5::platform
