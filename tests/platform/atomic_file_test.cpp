/*
 * Checks two ways of writing a file against a real folder: one that replaces a file only when its
 * bytes change, and one that refuses to touch a file already there. Replacement is told from
 * rewriting by the inode number, so each test compares what is on the disk before and after a
 * call. Both functions return 0 or an errno value.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link gives its own inode and not its target's; a path that can't be looked up
// gives 0.
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(WriteFileAtomicallyWhenChanged, ReplacesTheFileOnlyWhenItsBytesDiffer) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    bool replaced;
  };
  const Case cases[] = {
      {"same bytes", "Status..............: Ready\r\n", "Status..............: Ready\r\n", false},
      {"same size", "Status..............: Ready\r\n", "Status..............: Reedy\r\n", true},
      {"longer", "abc", "abcd", true},
      {"shorter", "abcd", "abc", true},
      {"empty now", "abc", "", true},
  };
  test::TempHome home;
  const std::string path = home.root() + "/Info.v4i";
  for (const Case& c : cases) {
    test::WriteFileBytes(path, c.before);
    const ino_t before = InodeOf(path);
    ASSERT_EQ(WriteFileAtomicallyWhenChanged(path, c.after), 0) << c.name;
    EXPECT_EQ(test::ReadFileBytes(path), c.after) << c.name;
    // A new file put in the old one's place has another inode; equal bytes must leave the old
    // inode standing.
    EXPECT_EQ(InodeOf(path) != before, c.replaced) << c.name;
  }
}

TEST(WriteFileAtomicallyWhenChanged, ReplacesALinkWithoutWritingThroughIt) {
  test::TempHome home;
  const std::string target = home.root() + "/elsewhere";
  const std::string path = home.root() + "/Info.v4i";
  test::WriteFileBytes(target, "text");
  fs::create_symlink(target, path);

  // The target already holds the same bytes, so a comparison made through the link would find
  // nothing to change and leave the link there.
  ASSERT_EQ(WriteFileAtomicallyWhenChanged(path, "text"), 0);
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(test::ReadFileBytes(path), "text");
  EXPECT_EQ(test::ReadFileBytes(target), "text");
}

TEST(CreateNewFile, WritesAFreshFileAndLeavesAnExistingOneAlone) {
  test::TempHome home;
  const std::string path = home.root() + "/Jobs.dat.new-0";
  for (const bool flush : {false, true}) {
    // Each round needs a free name; removing a missing file in the first round is no error.
    fs::remove(path);
    ASSERT_EQ(CreateNewFile(path, "TASK\r\n", flush), 0);
    EXPECT_EQ(test::ReadFileBytes(path), "TASK\r\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(CreateNewFile(path, "other", flush), EEXIST);
    EXPECT_EQ(test::ReadFileBytes(path), "TASK\r\n");
  }
}

}  // namespace
}  // namespace k5::platform
