// Clients that are careless or hostile with the input folder and the bus: a name reused while
// the server still works on the file, entries that are no files, folders asked for among the
// server's own files, and a flood of calls. The server loses no task, never waits on them, and
// keeps saving and answering.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/store/task_keys.h"
#include "tests/support/server_fixture.h"
#include "tests/support/bound_socket.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* kService = "com.brennmor.KeldromaServer";
constexpr const char* kObject = "/com/brennmor/KeldromaServer/ServerTask";
constexpr const char* kInterface = "com.brennmor.KeldromaServer.ServerTask";

// Far in the future, so that nothing runs while the test looks.
TaskFile LaterTask(const std::string& name) {
  return TaskFile().Set("TASKNAME", name).Set("SCHEDULEDTIME", "2099-01-01 00:00:00");
}

// Keeps a file open for writing, as a client that is still writing it does.
class OpenForWriting final {
 public:
  explicit OpenForWriting(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
  ~OpenForWriting() { Close(); }
  OpenForWriting(const OpenForWriting&) = delete;
  OpenForWriting& operator=(const OpenForWriting&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class CarelessClientsTest : public ServerFixture {
 protected:
  std::string InQueue(const std::string& name) const { return queue + "$InQ/" + name; }
  // Serves this process's bus connection until the call is answered.
  static bool AnsweredWithin(const QDBusPendingCall& call, std::chrono::milliseconds limit) {
    return WaitUntil(
        [&call] {
          QCoreApplication::processEvents();
          return call.isFinished();
        },
        limit);
  }
  // The key of the only run of a task name, none before there is one.
  std::optional<std::string> KeyOf(const std::string& taskName) const {
    const std::optional<std::string> id = FirstRunId(taskName);
    if (!id) return std::nullopt;
    return TaskKey(std::stoi(*id), taskName);
  }
};

// The client writes a task file, submits it without waiting, and writes its next task under
// the same name as soon as the server has read the first; then submits again. Another
// client's file, still open, keeps the server busy meanwhile. Both tasks are queued.
TEST_F(CarelessClientsTest, ANameReusedAfterTheReadQueuesBothTasks) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  WriteFileBytes(InQueue("held.k5f"), LaterTask("Held").text());
  OpenForWriting held(InQueue("held.k5f"));
  ASSERT_TRUE(held.IsOpen());
  WriteFileBytes(InQueue("job.k5f"), LaterTask("First").text());

  QDBusPendingReply<bool> first = CallLater("SubmitTask", "job.k5f");
  QDBusPendingReply<bool> busy = CallLater("SubmitTask", "held.k5f");
  ASSERT_TRUE(WaitUntil([&] {
    const std::optional<std::string> id = FirstRunId("First");
    return id && fs::exists(RunFolder("First", *id) + "Original Task File.k5f");
  }));
  // In place, as most clients write a file.
  WriteFileBytes(InQueue("job.k5f"), LaterTask("Second").text());
  ASSERT_TRUE(AnsweredWithin(first, 60s));
  EXPECT_TRUE(first.isValid() && first.value());
  held.Close();
  ASSERT_TRUE(AnsweredWithin(busy, 60s));

  EXPECT_EQ(Call("SubmitTask", "job.k5f"), true);
  const std::optional<std::string> firstKey = KeyOf("First");
  const std::optional<std::string> secondKey = KeyOf("Second");
  ASSERT_TRUE(firstKey && secondKey) << LogText();
  EXPECT_EQ(Call("TaskExist", *firstKey), true);
  EXPECT_EQ(Call("TaskExist", *secondKey), true) << LogText();
  EXPECT_FALSE(fs::exists(InQueue("job.k5f")));
  // The copy kept of each is the task queued.
  EXPECT_THAT(
      ReadFileBytes(RunFolder("Second", secondKey->substr(0, 6)) + "Original Task File.k5f"),
      HasSubstr("<TASKNAME>Second</TASKNAME>"));
  Stop(*server);
}

// Links, FIFOs, folders and sockets in the input folder are no task files: each is answered
// at once as an unreadable file, logged as what it is and removed, a link itself and never
// its target. A file that another program holds is tried again later without holding up
// the other calls.
TEST_F(CarelessClientsTest, EntriesThatAreNoFilesAreRemovedAndNothingWaitsOnTheEventLoop) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  const std::string target = home.root() + "/target.k5f";
  WriteFileBytes(target, LaterTask("Target").text());
  fs::create_symlink(target, InQueue("link.k5f"));
  ASSERT_EQ(::mkfifo(InQueue("fifo.k5f").c_str(), 0600), 0);
  fs::create_directory(InQueue("folder.k5f"));
  const test::BoundSocket socket(InQueue("socket.k5f"));

  const std::vector<std::pair<std::string, std::string>> entries = {{"link.k5f", "a symbolic link"},
                                                                    {"fifo.k5f", "a FIFO"},
                                                                    {"folder.k5f", "a folder"},
                                                                    {"socket.k5f", "a socket"}};
  for (const auto& [name, kind] : entries) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Call("SubmitTask", name), true);
    std::error_code error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(InQueue(name), error)));
    EXPECT_THAT(LogText(), HasSubstr("Not a regular file but " + kind + "."));
  }
  EXPECT_EQ(ReadFileBytes(target), LaterTask("Target").text());

  WriteFileBytes(InQueue("held.k5f"), LaterTask("Held").text());
  OpenForWriting held(InQueue("held.k5f"));
  ASSERT_TRUE(held.IsOpen());
  QDBusPendingReply<bool> waiting = CallLater("SubmitTask", "held.k5f");
  // Answered while the held file waits for its next probe.
  EXPECT_EQ(Call("TaskExist", "000001-None"), false);
  EXPECT_FALSE(waiting.isFinished());
  held.Close();
  ASSERT_TRUE(AnsweredWithin(waiting, 60s));
  EXPECT_TRUE(waiting.isValid()) << waiting.error().message().toStdString();
  Stop(*server);
}

// A folder named like the mark of a save under way, asked for in the data folder, would stop
// every later save and the next load: folders are made only in the tasks' part of the queue.
TEST_F(CarelessClientsTest, FoldersAreNeverMadeAmongTheServersOwnFiles) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  const std::vector<std::string> refused = {queue + "$Data/Database.switch-0123456789abcdef",
                                            queue + "$InQ/job.k5f", queue + "$JobQ/NonWork.dat"};
  for (const std::string& path : refused) {
    EXPECT_EQ(CallWithArguments("MkV4Dir", {UserName(), HostName(), path, "1"}), false) << path;
    EXPECT_FALSE(fs::exists(path)) << path;
  }
  EXPECT_EQ(CallWithArguments("MkV4Dir", {UserName(), HostName(), queue + "OFFICE", "1"}), true);
  EXPECT_TRUE(fs::is_directory(queue + "OFFICE"));

  ASSERT_TRUE(Submit("later.k5f", LaterTask("Later")));
  Stop(*server);
  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  EXPECT_EQ(Call("TaskExist", "000001-Later"), true);
  Stop(*restarted);
  EXPECT_THAT(LogText(), testing::Not(HasSubstr("Error occurred while")));
}

// Several clients pipeline thousands of calls at once; another client's call, and every one
// of theirs, is answered. How soon is the bus flood benchmark's to say.
TEST_F(CarelessClientsTest, AFloodOfCallsFromSeveralClientsIsAnsweredWhole) {
  constexpr int kClients = 6;
  constexpr int kCallsEach = 1500;
  constexpr int kLimitMs = 180'000;
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  const QString address = QString::fromStdString(bus.address());
  const auto connect = [&address](int client) {
    return QDBusConnection::connectToBus(address, QStringLiteral("k5-flood-%1").arg(client));
  };
  const auto taskExist = [] {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kObject, kInterface, QStringLiteral("TaskExist"));
    call << QStringLiteral("000001-None");
    return call;
  };

  std::vector<QDBusPendingCall> calls;
  for (int client = 0; client < kClients; ++client) {
    const QDBusConnection connection = connect(client);
    ASSERT_TRUE(connection.isConnected());
    for (int n = 0; n < kCallsEach; ++n)
      calls.push_back(connection.asyncCall(taskExist(), kLimitMs));
  }
  const QDBusConnection other = connect(kClients);
  const QDBusMessage answer = other.call(taskExist(), QDBus::Block, kLimitMs);
  EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();

  int answered = 0;
  for (QDBusPendingCall& call : calls) {
    call.waitForFinished();
    if (call.reply().type() == QDBusMessage::ReplyMessage) ++answered;
  }
  EXPECT_EQ(answered, kClients * kCallsEach);
  for (int client = 0; client <= kClients; ++client) {
    QDBusConnection::disconnectFromBus(QStringLiteral("k5-flood-%1").arg(client));
  }
  Stop(*server);
}

}  // namespace
}  // namespace k5::test
