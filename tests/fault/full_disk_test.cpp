// A save that meets a full disk: files may grow only so far in the server, as on a disk that
// is full, so the save of a growing queue fails part way. The old database stays in place and
// loads, and the task whose save failed is still in the input folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/task_keys.h"
#include "tests/fault/server_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Steps.dat passes this with the eighth task; every other file of the queue stays below it.
constexpr rlim_t kFileSizeLimit = 8192;
constexpr int kMostTasks = 30;

// While it lives, started programs get files that cannot grow beyond the size, with SIGXFSZ
// ignored, so that a write beyond fails with EFBIG as a write to a full disk fails.
class FileSizeLimitForChildren final {
 public:
  explicit FileSizeLimitForChildren(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimitForChildren() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimitForChildren(const FileSizeLimitForChildren&) = delete;
  FileSizeLimitForChildren& operator=(const FileSizeLimitForChildren&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
};

constexpr std::string_view kSaveFailure =
    "Error occurred while saving the Keldroma Server Queue Database!";

class FullDiskTest : public ServerFixture {
 protected:
  std::unique_ptr<ChildProcess> StartOnAFullDisk() const {
    const FileSizeLimitForChildren limit(kFileSizeLimit);
    return Start();
  }
};

TEST_F(FullDiskTest, AFailedSaveKeepsTheOldDatabaseAndTheTaskFile) {
  auto server = StartOnAFullDisk();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();

  // Far in the future, so only the submissions save.
  const auto task = [](const std::string& name) {
    return TaskFile().Set("TASKNAME", name).Set("SCHEDULEDTIME", "2099-01-01 00:00:00");
  };
  std::vector<std::string> accepted;
  std::string failed;
  for (int n = 1; n <= kMostTasks && failed.empty(); ++n) {
    const std::string name = "Task" + std::to_string(n);
    WriteFileBytes(queue + "$InQ/" + name + ".k5f", task(name).text());
    QDBusPendingReply<bool> answer = CallLater("SubmitTask", name + ".k5f");
    // The server tells of a failed save in a message box, which holds the answer back while
    // the server goes on with other work. The error is logged before the box shows.
    bool boxUp = false;
    ASSERT_TRUE(WaitUntil([&] {
      QCoreApplication::processEvents();
      if (answer.isFinished()) return true;
      boxUp = LogText().find(kSaveFailure) != std::string::npos;
      return boxUp;
    })) << name;
    if (boxUp) {
      failed = name;
    } else {
      ASSERT_TRUE(answer.isValid() && answer.value()) << name << "\n" << LogText();
      accepted.push_back(name);
    }
  }
  ASSERT_FALSE(failed.empty()) << "no save failed";
  ASSERT_FALSE(accepted.empty()) << "the first save failed already";
  // On the disk, the database of the last save that worked, with nothing of the failed one.
  EXPECT_EQ(TaskField(TaskKey(static_cast<int32_t>(accepted.size()), accepted.back()), "STATUS"),
            "Waiting");
  EXPECT_EQ(TaskField(TaskKey(static_cast<int32_t>(accepted.size() + 1), failed), "STATUS"),
            std::nullopt);
  for (const auto& entry : fs::directory_iterator(queue + "$Data")) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".new-")));
  }
  // The log has the error while the box still waits.
  EXPECT_THAT(LogText(), HasSubstr(std::string(kSaveFailure) + "\n\nCannot write "));
  // Nobody answers the box; the server is ended the hard way.
  server->Signal(SIGKILL);
  ASSERT_EQ(server->WaitFor(30s), 128 + SIGKILL);

  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  for (size_t n = 0; n < accepted.size(); ++n) {
    const std::string key = TaskKey(static_cast<int32_t>(n + 1), accepted[n]);
    EXPECT_EQ(Call("TaskExist", key), true) << key;
  }
  EXPECT_EQ(Call("TaskExist", TaskKey(static_cast<int32_t>(accepted.size() + 1), failed)), false);
  // What could not be saved can be submitted again.
  EXPECT_TRUE(fs::exists(queue + "$InQ/" + failed + ".k5f"));
  EXPECT_TRUE(Submit(failed + ".k5f", task(failed)));
  Stop(*restarted);

  EXPECT_THAT(LogText(), Not(HasSubstr("Error occurred while loading")));
}

}  // namespace
}  // namespace k5::test
