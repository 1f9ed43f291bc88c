/*
 * Checks that a file's recorded state is enough to recognise that very file later. A state is
 * taken from a path, compared with the one an opened InboundFile reports, and then handed to a
 * removal that must refuse once anything about the file has changed. Links, folders and missing
 * paths have no state at all.
 */
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/inbound_file.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FileIdentityTest, IsThatOfTheRegularFileItselfAndOfWhatAnInboundFileOpened) {
  test::TempHome home;
  const std::string file = home.root() + "/task.k5f";
  test::WriteFileBytes(file, "task file");
  const std::optional<FileState> state = StateOf(file);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->size, 9);
  InboundFile opened;
  ASSERT_EQ(opened.Open(file), "");
  EXPECT_EQ(opened.State(), *state);
  EXPECT_EQ(opened.Identity(), state->identity);

  fs::create_symlink(file, home.root() + "/link.k5f");
  // The link leads to a good regular file, yet gives nothing: the path itself must be the file.
  EXPECT_EQ(StateOf(home.root() + "/link.k5f"), std::nullopt);
  EXPECT_EQ(StateOf(home.root()), std::nullopt);
  EXPECT_EQ(StateOf(home.root() + "/missing.k5f"), std::nullopt);
}

TEST(FileIdentityTest, RemovesOnlyTheVeryFileThatWasLookedAt) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    int result;
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&) {}, 0},
      {"written again in place",
       [](const std::string& path) { test::WriteFileBytes(path, "task file"); }, ENOENT},
      {"touched",
       [](const std::string& path) { fs::last_write_time(path, fs::file_time_type::clock::now()); },
       ENOENT},
      {"replaced by a link to it",
       [](const std::string& path) {
         // The renamed file keeps its inode and the link leads to it, so a check that followed
         // links would wrongly find a match.
         fs::rename(path, path + ".kept");
         fs::create_symlink(path + ".kept", path);
       },
       ENOENT},
      {"gone", [](const std::string& path) { fs::remove(path); }, ENOENT},
  };
  test::TempHome home;
  const std::string file = home.root() + "/task.k5f";
  for (const Case& c : cases) {
    fs::remove(file);
    test::WriteFileBytes(file, "task file");
    // Set an hour back, so that writing or touching the file now surely gives another time, even
    // where file times are coarse.
    fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
    const FileState state = *StateOf(file);
    c.change(file);
    // symlink_status doesn't follow links, so the link in the fourth case counts as being there
    // itself.
    const bool there = fs::exists(fs::symlink_status(file));
    EXPECT_EQ(RemoveIfSameFile(file, state), c.result) << c.name;
    // A refused removal must leave the path in place; in the "gone" case there was nothing to
    // leave.
    EXPECT_EQ(fs::exists(fs::symlink_status(file)), there && c.result != 0) << c.name;
  }
}

}  // namespace
}  // namespace k5::platform
