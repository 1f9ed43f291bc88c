/*
 * Runs the built server against a private home and bus and talks to it as a D-Bus client. The
 * constructor writes the settings and opens the connection; a test then calls Start and
 * WaitUntilServing before it submits files, and Stop at the end. Results are read from the run
 * folders and the log, or from a reloaded copy of the database.
 */
#include "tests/support/server_fixture.h"

#include <signal.h>

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QVariant>
#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/file_text.h"
#include "tests/support/reloaded_queue.h"

namespace k5::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kService = "com.brennmor.KeldromaServer";
constexpr const char* kObject = "/com/brennmor/KeldromaServer/ServerTask";
constexpr const char* kInterface = "com.brennmor.KeldromaServer.ServerTask";
// Has to match the text in Info.v4i exactly, dots and last space included, or InfoStatus finds
// nothing.
constexpr std::string_view kInfoStatusLabel = "Task Status.........: ";

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each fixture has a connection of its own, closed with it.
QString NewConnectionName() {
  // Qt keeps connections by name, so a repeated name would share one between fixtures; the atomic
  // count makes each name new.
  static std::atomic<int> count = 0;
  return QStringLiteral("k5-test-client-%1").arg(++count);
}

QDBusMessage MethodCall(std::string_view method, const std::vector<std::string>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kInterface, Q(method));
  for (const std::string& argument : arguments) call << Q(argument);
  return call;
}

// The field of the block whose KEY is the key, in a database file of tag blocks.
std::optional<std::string> BlockField(const std::string& text, const std::string& key,
                                      const std::string& tag) {
  // The tags and line end belong to the search, so the key "T1" does not match "T12".
  const size_t keyAt = text.find("\t<KEY>" + key + "</KEY>\r\n");
  if (keyAt == std::string::npos) return std::nullopt;
  // For the last block this is npos, the largest size_t, and the check below then rejects nothing.
  const size_t blockEnd = text.find("\t<KEY>", keyAt + 1);
  const std::string open = "\t<" + tag + ">";
  const size_t at = text.find(open, keyAt);
  // A tag found past the block's end belongs to another row. So a missing field gives no value,
  // while "<X></X>" gives "".
  if (at == std::string::npos || at > blockEnd) return std::nullopt;
  const size_t start = at + open.size();
  const size_t end = text.find("</" + tag + ">", start);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(start, end - start);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is asked before the clock, so even a limit of 0 checks it once. A call to done
  // is not cut short and may overrun the limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

ServerFixture::ServerFixture(Screen screen)
    : queue(home.root() + "/queue/"),
      connectionName_(NewConnectionName()),
      connection_(QDBusConnection::connectToBus(Q(bus.address()), connectionName_)) {
  // The server takes its screen from the environment.
  if (screen == Screen::kOffscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fs::create_directories(queue);
  // A file stream makes no folders, so the settings file's folder has to exist before the write.
  fs::create_directories(fs::path(home.settingsFile()).parent_path());
  // Must be written before Start, as the server learns its queue folder from ServPath.
  WriteFileBytes(home.settingsFile(), "[ServerSettings]\nServPath=" + queue + "\n");
}

// The connection object is only a handle; the named connection stays open in Qt until it is closed
// by name.
ServerFixture::~ServerFixture() { QDBusConnection::disconnectFromBus(connectionName_); }

// These checks stand here and not in the constructor because a failed ASSERT in SetUp makes gtest
// skip the test body.
void ServerFixture::SetUp() {
  for (const char* program : {"K5Serv", "VIDOZA"}) {
    ASSERT_TRUE(fs::exists(BuiltProgram(program))) << program << " is not built";
  }
  ASSERT_TRUE(connection_.isConnected()) << "no connection to the private bus";
}

std::unique_ptr<ChildProcess> ServerFixture::Start(bool ownProcessGroup) const {
  return std::make_unique<ChildProcess>(BuiltProgram("K5Serv"), std::vector<std::string>{},
                                        ownProcessGroup);
}

bool ServerFixture::Serving(std::chrono::milliseconds timeout) const {
  // Any reply shows that the server is up, so an answer of false counts as serving too.
  return Call("TaskExist", "none", timeout).has_value();
}

bool ServerFixture::WaitUntilServing(ChildProcess& server) const {
  // A server that has died ends the wait early instead of using up the limit, and the last check
  // then turns that into false.
  return WaitUntil([&] { return !server.Running() || Serving(); }) && server.Running();
}

void ServerFixture::Stop(ChildProcess& server) const {
  server.Signal(SIGTERM);
  // A clean stop means exit status 0 within 60 seconds; otherwise the test fails with the server's
  // output but goes on.
  EXPECT_EQ(server.WaitFor(60s), 0) << server.Output();
}

std::optional<bool> ServerFixture::Call(std::string_view method, std::string_view argument,
                                        std::chrono::milliseconds timeout) const {
  return CallWithArguments(method, {std::string(argument)}, timeout);
}

std::optional<bool> ServerFixture::CallWithArguments(std::string_view method,
                                                     const std::vector<std::string>& arguments,
                                                     std::chrono::milliseconds timeout) const {
  const QDBusMessage reply = connection_.call(MethodCall(method, arguments), QDBus::Block,
                                              static_cast<int>(timeout.count()));
  // An error or a timeout gives no value, which keeps it apart from a server that answered false.
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  // A reply without arguments reads as false, since value(0) is then an invalid QVariant.
  return reply.arguments().value(0).toBool();
}

QDBusPendingCall ServerFixture::CallLater(std::string_view method,
                                          std::string_view argument) const {
  constexpr std::chrono::milliseconds kLimit = 120s;
  // Returns without waiting; an error or timeout shows up later in the pending call.
  return connection_.asyncCall(MethodCall(method, {std::string(argument)}),
                               static_cast<int>(kLimit.count()));
}

bool ServerFixture::Submit(const std::string& fileName, const TaskFile& file) const {
  // The file must be complete before the call names it. The constructor makes only the queue
  // folder, so $InQ/ has to exist by now.
  WriteFileBytes(queue + "$InQ/" + fileName, file.text());
  // Both a refusal and a missing reply give false here.
  return Call("SubmitTask", fileName) == true;
}

std::vector<std::optional<bool>> ServerFixture::SubmitPipelined(
    const std::vector<std::pair<std::string, TaskFile>>& files) const {
  // All calls go out before the first answer is awaited, so the server can have several waiting at
  // once.
  std::vector<QDBusPendingCall> calls;
  for (const auto& [fileName, file] : files) {
    WriteFileBytes(queue + "$InQ/" + fileName, file.text());
    calls.push_back(CallLater("SubmitTask", fileName));
  }
  std::vector<std::optional<bool>> answers;
  // Collected in the order of the files, whatever order the replies came in, so answer i belongs
  // to file i.
  for (QDBusPendingCall& call : calls) {
    call.waitForFinished();
    const QDBusPendingReply<bool> reply = call;
    answers.push_back(reply.isError() ? std::nullopt : std::optional<bool>(reply.value()));
  }
  return answers;
}

std::string ServerFixture::RunFolder(const std::string& taskName, const std::string& id) const {
  return queue + HostName() + "/" + UserName() + "/" + taskName + "/" + id + "/";
}

std::optional<std::string> ServerFixture::FirstRunId(const std::string& taskName) const {
  std::error_code error;
  // A missing task folder sets the error and leaves nothing to loop over. Folder order is
  // unspecified, so the result is certain only while the task has one run.
  for (const auto& entry :
       fs::directory_iterator(queue + HostName() + "/" + UserName() + "/" + taskName, error)) {
    if (entry.is_directory()) return entry.path().filename().string();
  }
  return std::nullopt;
}

std::string ServerFixture::InfoStatus(const std::string& taskName, const std::string& id) const {
  const std::string info = ReadFileBytes(RunFolder(taskName, id) + "Info.v4i");
  const size_t at = info.find(kInfoStatusLabel);
  if (at == std::string::npos) return "";
  const size_t start = at + kInfoStatusLabel.size();
  // Takes the rest of the line: "Task Status.........: X\r\n" gives "X". Without a line end the
  // length is cut to what is left of the text.
  return info.substr(start, info.find("\r\n", start) - start);
}

std::optional<std::string> ServerFixture::TaskField(const std::string& key,
                                                    const std::string& tag) const {
  // Loads a fresh copy on each call, so changes that are still only in the journal are seen too.
  return BlockField(ReloadedQueue(QueueFolderPaths(queue)).JobsText(), key, tag);
}

std::optional<std::string> ServerFixture::StepField(const std::string& key,
                                                    const std::string& tag) const {
  return BlockField(ReloadedQueue(QueueFolderPaths(queue)).StepsText(), key, tag);
}

// Read anew on each call, so it can serve as a WaitUntil condition while the server runs.
std::string ServerFixture::LogText() const { return ReadFileBytes(queue + "$Data/SrvLog.txt"); }

}  // namespace k5::test
