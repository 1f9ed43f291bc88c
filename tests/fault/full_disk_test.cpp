// Saves that meet a full disk: files may grow only so far in the server, as on a disk that
// is full, so the saves of a growing queue fail part way. Every call is answered, false for a
// change that could not be saved; a file whose task is only in memory stays in the input
// folder and is never queued twice; the failure waits for nobody, and SIGTERM still ends the
// server. The old database stays in place and loads.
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
#include "tests/support/server_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Steps.dat passes this with the eighth task; every other file of the queue stays below it.
constexpr rlim_t kFileSizeLimit = 8192;
constexpr int kTasks = 14;
constexpr int kRetries = 200;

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

// Far in the future, so only the submissions save.
TaskFile LaterTask(const std::string& name) {
  return TaskFile().Set("TASKNAME", name).Set("SCHEDULEDTIME", "2099-01-01 00:00:00");
}

class FullDiskTest : public ServerFixture {
 protected:
  std::unique_ptr<ChildProcess> StartOnAFullDisk() const {
    const FileSizeLimitForChildren limit(kFileSizeLimit);
    return Start();
  }
  std::string InQueue(const std::string& name) const { return queue + "$InQ/" + name; }
  // The run folders of a task name: one for each time it was queued.
  size_t RunFolders(const std::string& taskName) const {
    size_t count = 0;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(queue + HostName() + "/" + UserName() + "/" + taskName, error)) {
      if (entry.is_directory()) ++count;
    }
    return count;
  }
};

TEST_F(FullDiskTest, EveryCallIsAnsweredAndWhatWasNotSavedStaysToBeSubmittedAgain) {
  auto server = StartOnAFullDisk();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();

  // Each submit takes the next task number.
  std::vector<int32_t> accepted;
  std::vector<int32_t> refused;
  const auto name = [](int32_t n) { return "Task" + std::to_string(n); };
  for (int32_t n = 1; n <= kTasks; ++n) {
    WriteFileBytes(InQueue(name(n) + ".k5f"), LaterTask(name(n)).text());
    const std::optional<bool> answer = Call("SubmitTask", name(n) + ".k5f");
    ASSERT_TRUE(answer.has_value()) << name(n) << " was not answered\n" << LogText();
    (*answer ? accepted : refused).push_back(n);
  }
  ASSERT_FALSE(accepted.empty()) << "the first save failed already";
  ASSERT_FALSE(refused.empty()) << "no save failed";
  // A refused task is in memory, not on disk: its file stays for another try until a later
  // save puts its task on disk (the journal fills before the pair does, and a checkpoint may
  // still fit after a failed append).
  for (const int32_t n : refused) {
    EXPECT_NE(fs::exists(InQueue(name(n) + ".k5f")),
              TaskField(TaskKey(n, name(n)), "STATUS").has_value())
        << name(n);
  }
  // Once the pair no longer fits, every save fails: the last refusal stays refused.
  const int32_t last = refused.back();
  ASSERT_TRUE(fs::exists(InQueue(name(last) + ".k5f")));

  // Tried again and again, all at once: each call answered, none queues the task again.
  const std::string retried = name(last) + ".k5f";
  std::vector<QDBusPendingCall> retries;
  for (int n = 0; n < kRetries; ++n) retries.push_back(CallLater("SubmitTask", retried));
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return std::all_of(retries.begin(), retries.end(),
                       [](const QDBusPendingCall& call) { return call.isFinished(); });
  }));
  for (QDBusPendingReply<bool> reply : retries) {
    ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    EXPECT_FALSE(reply.value());
  }
  EXPECT_EQ(RunFolders(name(last)), 1u);
  EXPECT_EQ(Call("TaskExist", TaskKey(last, name(last))), true);
  EXPECT_THAT(LogText(), HasSubstr(std::string(kSaveFailure) + "\n\nCannot write "));

  // On the disk, the queue of the last save that worked, with nothing of the failed ones.
  EXPECT_EQ(TaskField(TaskKey(accepted.back(), name(accepted.back())), "STATUS"), "Waiting");
  EXPECT_EQ(TaskField(TaskKey(last, name(last)), "STATUS"), std::nullopt);
  for (const auto& entry : fs::directory_iterator(queue + "$Data")) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".new-")));
  }
  // The close's own save fails too, and waits for nobody.
  Stop(*server);

  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  for (const int32_t n : accepted) {
    EXPECT_EQ(Call("TaskExist", TaskKey(n, name(n))), true) << name(n);
  }
  // What could not be saved is submitted again, once each.
  for (const int32_t n : refused) {
    if (!fs::exists(InQueue(name(n) + ".k5f"))) continue;
    EXPECT_EQ(Call("SubmitTask", name(n) + ".k5f"), true) << name(n);
    EXPECT_FALSE(fs::exists(InQueue(name(n) + ".k5f"))) << name(n);
  }
  Stop(*restarted);
  const std::string jobs = ReadFileBytes(queue + "$Data/Jobs.dat");
  for (const int32_t n : refused) {
    const std::string row = "<TASKNAME>" + name(n) + "</TASKNAME>";
    EXPECT_EQ(jobs.find(row), jobs.rfind(row)) << name(n) << " queued twice";
    EXPECT_NE(jobs.find(row), std::string::npos) << name(n);
  }
  EXPECT_THAT(LogText(), Not(HasSubstr("Error occurred while loading")));
}

}  // namespace
}  // namespace k5::test
