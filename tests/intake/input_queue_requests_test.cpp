/*
 * Runs the request scan of the input folder, and the handling of a single request file, against
 * real files in a temporary home. The fixture builds the folder and points the log into the same
 * home, so a test puts files in place, calls CheckInputQueueRequests and then looks at what is
 * left on disk and in the log text. The tests expect true even when a file had to stay; trouble
 * shows in the log, which is otherwise empty.
 */
#include "intake/input_queue_requests.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/files/queue_paths.h"
#include "core/log/server_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Sets or clears the immutable flag, which keeps even the superuser from deleting a file.
bool SetImmutable(const std::string& path, bool immutable) {
  // Read access is enough for the flag calls, and an immutable file cannot be opened for writing,
  // so clearing the flag later depends on this mode.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // The set call replaces the whole set of flags, so the current ones are read first and just
    // this bit is changed.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

class InputQueueRequestsTest : public ::testing::Test {
 protected:
  InputQueueRequestsTest() {
    // File() appends a name directly, so the path has to end with a slash.
    paths.InQueuePath = home.root() + "/queue/$InQ/";
    fs::create_directories(paths.InQueuePath);
    log.SetDataPath(home.root() + "/");
  }

  std::string File(const std::string& name) const { return paths.InQueuePath + name; }
  std::string Put(const std::string& name) {
    test::WriteFileBytes(File(name), "request");
    return File(name);
  }
  std::string LogText() const { return test::ReadFileBytes(log.FilePath()); }

  test::TempHome home;
  test::FakeClock clock;
  ServerLogFile log{clock};
  QueuePaths paths;
};

TEST_F(InputQueueRequestsTest, NoRequestsOrNoFolderIsAFullScan) {
  EXPECT_TRUE(CheckInputQueueRequests(paths, log));
  // This works because the folder is still empty; fs::remove throws for a folder with files in it.
  fs::remove(paths.InQueuePath);
  EXPECT_TRUE(CheckInputQueueRequests(paths, log));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(InputQueueRequestsTest, DeletesOnlyPlainRequestFiles) {
  const std::string request = Put("a.urf");
  const std::string second = Put("b c.urf");
  // The ending in any letter case.
  const std::string upper = Put("UPPER.URF");
  // The target ends in .urf too but lies outside the queue, so a deletion that followed the link
  // would show.
  const std::string target = home.root() + "/elsewhere.urf";
  test::WriteFileBytes(target, "kept");
  fs::create_symlink(target, File("link.urf"));
  fs::create_directory(File("folder.urf"));
  for (const char* kept : {".x.urf", "a.urf.txt", "task.k5f"}) Put(kept);

  EXPECT_TRUE(CheckInputQueueRequests(paths, log));

  EXPECT_FALSE(fs::exists(request));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_FALSE(fs::exists(upper));
  // symlink_status looks at the link itself, where a plain exists would answer for its target.
  for (const char* kept : {".x.urf", "a.urf.txt", "task.k5f", "link.urf", "folder.urf"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(File(kept)))) << kept;
  }
  EXPECT_TRUE(fs::exists(target));
  EXPECT_THAT(LogText(), IsEmpty());
}

TEST_F(InputQueueRequestsTest, GoesOnAfterAFileThatCannotBeDeleted) {
  const std::string stuck = Put("stuck.urf");
  const std::string other = Put("other.urf");
  // Setting the flag takes a privilege and a file system that supports it; without them nothing
  // would keep the file from being deleted.
  if (!SetImmutable(stuck, true)) GTEST_SKIP() << "no immutable files here";

  const bool scanned = CheckInputQueueRequests(paths, log);
  const bool stuckThere = fs::exists(stuck);
  // The flag comes off before the expectations, so the file can be deleted again however they turn
  // out.
  SetImmutable(stuck, false);

  EXPECT_TRUE(scanned);
  EXPECT_TRUE(stuckThere);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_THAT(LogText(), HasSubstr(test::QueueFixture::LogEntry(
                             "Error occurred while checking for requests!\nThe request file \"" +
                             stuck + "\" cannot be deleted: Operation not permitted")));
}

TEST(ProcessRequestFileTest, DoesNothing) {
  test::TempHome home;
  const std::string path = home.root() + "/a.urf";
  test::WriteFileBytes(path, "request");
  EXPECT_TRUE(ProcessRequestFile(path));
  EXPECT_EQ(test::ReadFileBytes(path), "request");
}

}  // namespace
}  // namespace k5
