/*
 * Calls the ServerTask object over a private D-Bus, with client and server as two connections of
 * one process, and checks the replies together with the queue, the files on disk and the log.
 * Start sends a call without waiting; Wait runs the event loop, from which the server side answers
 * too, so a wait that blocked this thread would never end. One fake can hold password checks back
 * behind a gate, and another can make the caller look like a different user. Tests that need a
 * changed caller or a closed gate set it before sending the calls concerned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/database/database_files.h"
#include "core/folders/task_folder.h"
#include "core/server.h"
#include "core/startup/program_version.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_status.h"
#include "engine/queue_engine.h"
#include "intake/caller_identity.h"
#include "intake/logon_rule.h"
#include "intake/server_task.h"
#include "intake/server_task_adaptor.h"
#include "platform/logon_service.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/file_text.h"
#include "tests/support/memory_settings_store.h"
#include "tests/support/private_bus.h"
#include "tests/support/scripted_step_runner.h"
#include "tests/support/server_queue.h"
#include "tests/support/task_file_fixture.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

constexpr const char* kServerConnection = "k5-test-server";
constexpr const char* kClientConnection = "k5-test-client";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The key under which the first task submitted to a fresh queue is found. After one submission the
// same name with "000002" must still be unknown.
const std::string kTaskKey = "000001-Nightly Backup";

// Passwords as the test made them up; every check waits while the gate is closed.
class FakeLogonService final : public LogonService {
 public:
  // Unusual texts, so that a search of the log for a password cannot match by chance.
  static constexpr std::string_view kRight = "pw-right-7431";
  static constexpr std::string_view kWrong = "pw-wrong-2286";
  static constexpr std::string_view kBroken = "pw-broken-5519";

  std::string AccountName() const override { return "ann"; }
  LogonAnswer CheckPassword(std::string_view user, std::string_view password) override {
    // The wait gives the mutex up while the gate is closed, so SetOpen and Users can still take it
    // from the test's thread.
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
    // Noted after the gate, so Users() leaves out the checks that are still waiting.
    users_.emplace_back(user);
    if (password == kRight) return {LogonResult::kGranted, ""};
    if (password == kBroken) return {LogonResult::kError, "the stack is missing"};
    return {LogonResult::kDenied, ""};
  }

  void SetOpen(bool open) {
    {
      std::lock_guard lock(mutex_);
      open_ = open;
    }
    // Several checks can wait at one gate, so all are woken; each looks at open_ again under the
    // lock.
    opened_.notify_all();
  }
  // The user names of the checks made so far.
  std::vector<std::string> Users() {
    std::lock_guard lock(mutex_);
    return users_;
  }

 private:
  // Guards open_ and users_, which the test's thread and the waiting checks share.
  std::mutex mutex_;
  std::condition_variable opened_;
  // Open from the start, so a test that does not care about timing never waits.
  bool open_ = true;
  std::vector<std::string> users_;
};

// The bus's answer unless the test puts a caller of its own in; counts the questions that
// went to the bus daemon.
class TestCallerIdentity final : public CallerIdentity {
 public:
  // With forced set, an empty forcedUid is handed on as it is and stands for a caller whose uid is
  // unknown.
  std::optional<uid_t> CallerUid(const QDBusConnection& bus, const QDBusMessage& call) override {
    return forced ? forcedUid : bus_.CallerUid(bus, call);
  }

  bool forced = false;
  std::optional<uid_t> forcedUid;
  int daemonLookups = 0;

 private:
  // The count goes up before the daemon is asked, so a lookup that brings no uid is counted too.
  // Calls answered without this function leave the count alone.
  BusCallerIdentity bus_{[this](const QDBusConnection& bus, const QString& sender) {
    ++daemonLookups;
    return BusCallerIdentity::AskDaemon(bus, sender);
  }};
};

// The members of the interface in a form that ignores argument placement: "method Name(in s
// Arg, ..., out b)" and "property Name n read".
std::vector<std::string> InterfaceMembers(const QString& xml) {
  std::vector<std::string> members;
  QXmlStreamReader reader(xml);
  bool inside = false;
  std::string current;
  std::vector<std::string> ins;
  std::vector<std::string> outs;
  while (!reader.atEnd()) {
    reader.readNext();
    const QString element = reader.name().toString();
    // A missing attribute comes back as an empty string, which the code below uses to tell unnamed
    // arguments.
    const auto attribute = [&reader](const char* name) {
      return reader.attributes().value(QString::fromLatin1(name)).toString().toStdString();
    };
    if (reader.isStartElement()) {
      // The XML of a live object also describes the standard D-Bus interfaces; their members are
      // passed over until the wanted name comes up.
      if (element == "interface") inside = attribute("name") == ServerTaskAdaptor::kInterface;
      if (!inside) continue;
      if (element == "method") {
        current = "method " + attribute("name");
        ins.clear();
        outs.clear();
      } else if (element == "arg") {
        // An argument without a direction counts as "in", the default for methods in the
        // introspection format. One without a name is listed by its type alone, as in "out b".
        std::string arg = attribute("type");
        if (!attribute("name").empty()) arg += " " + attribute("name");
        (attribute("direction") == "out" ? outs : ins).push_back(arg);
      } else if (element == "property") {
        members.push_back("property " + attribute("name") + " " + attribute("type") + " " +
                          attribute("access"));
      }
    } else if (reader.isEndElement() && inside) {
      if (element == "interface") inside = false;
      if (element != "method") continue;
      // The signature is put together at the end tag, in arguments first, so XML that lists an out
      // argument before the others gives the same text.
      std::string signature = current + "(";
      for (const std::string& arg : ins) signature += "in " + arg + ", ";
      for (const std::string& arg : outs) signature += "out " + arg + ", ";
      // Each argument leaves ", " behind it, so the last two characters go before the bracket: "in
      // s SecurityLevel, out b, " ends as "in s SecurityLevel, out b)".
      members.push_back(signature.substr(0, signature.size() - 2) + ")");
    }
  }
  // Broken XML ends the loop early with a short list, so the error is reported here and not just
  // as a difference between lists.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return members;
}

// The server's queue with the ServerTask object on a private bus, and a client connection.
class ServerTaskBusTest : public ::testing::Test {
 protected:
  // The queue's folders and list columns are set up before the object is registered, so the first
  // call already finds a complete queue.
  ServerTaskBusTest() {
    test::PlaceServerQueue(server, home.root());
    CreateListColumns(server.lists(), server.settings(), console);
    EXPECT_TRUE(serverBus.isConnected());
    EXPECT_TRUE(clientBus.isConnected());
    EXPECT_TRUE(adaptor->Register(serverBus));
  }
  ~ServerTaskBusTest() override {
    // The adaptor goes while the connection it is registered on is still open. Qt keeps
    // connections by name for the whole process, so without the two disconnects the next test
    // would be handed these old ones and not connect to its own bus.
    adaptor.reset();
    QDBusConnection::disconnectFromBus(kClientConnection);
    QDBusConnection::disconnectFromBus(kServerConnection);
  }

  QDBusPendingCall Start(const QString& interface, const QString& member,
                         const QVariantList& arguments) {
    // The server is addressed by the unique name the bus gave its connection, so the tests need no
    // well-known service name.
    QDBusMessage call = QDBusMessage::createMethodCall(
        serverBus.baseService(), ServerTaskAdaptor::kObjectPath, interface, member);
    call.setArguments(arguments);
    return clientBus.asyncCall(call);
  }
  // Serves the event loop until the reply is there.
  static QDBusMessage Wait(const QDBusPendingCall& pending) {
    // The watcher also reports a call that finished before it was made, and does so through the
    // event loop, so the loop below ends for such a reply as well.
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return watcher.reply();
  }
  QDBusMessage Call(const QString& member, const QVariantList& arguments) {
    return Wait(Start(ServerTaskAdaptor::kInterface, member, arguments));
  }
  // The one answer of a call that must not fail.
  QVariant Answer(const QString& member, const QVariantList& arguments) {
    // An error reply fails the test here, so callers need to look at just the value.
    const QDBusMessage reply = Call(member, arguments);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << member.toStdString() << ": " << reply.errorMessage().toStdString();
    // An empty reply gives an invalid QVariant, which later reads as false or as an empty string.
    return reply.arguments().value(0);
  }
  bool Yes(const QString& member, const QVariantList& arguments) {
    return Answer(member, arguments).toBool();
  }
  QVariant Property(const char* name) {
    const QDBusMessage reply = Wait(Start(
        kProperties, "Get", {QString(ServerTaskAdaptor::kInterface), QString::fromLatin1(name)}));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name;
    // Properties.Get wraps the value in a D-Bus variant, which is taken off here so that the real
    // type can be checked.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }

  // The fixture task file with this computer's name, in the input queue folder.
  void PutTaskFile(const std::string& name) {
    test::WriteFileBytes(InQueue(name), test::TaskFileFixture("keldroma.k5f"));
  }
  std::string InQueue(const std::string& name) { return server.paths().InQueuePath + name; }
  std::string Task(std::string_view field) {
    return server.lists().GFL(kTaskStore, kTaskKey, field);
  }
  std::string LogText() { return test::ReadFileBytes(server.log().FilePath()); }
  static QString Q(const std::string& text) { return QString::fromStdString(text); }

  // Members are built from top to bottom and destroyed in reverse. The bus has to run before the
  // connections ask for its address, and the server, engine and logon service have to outlive the
  // task and adaptor that refer to them.
  test::TempHome home;
  test::PrivateBus bus;
  // The two names must differ: asking for a name that is already in use returns the existing
  // connection, and client and server would be one.
  QDBusConnection serverBus = QDBusConnection::connectToBus(Q(bus.address()), kServerConnection);
  QDBusConnection clientBus = QDBusConnection::connectToBus(Q(bus.address()), kClientConnection);
  Server server{std::make_unique<test::MemorySettingsStore>(), StartupResult{},
                std::make_unique<test::ScriptedStepRunner>()};
  test::FakeConsoleView console;
  QueueEngine engine{server, console};
  FakeLogonService logon;
  ServerTask task{server, engine, console, logon, ServerTaskAdaptor::PostToEventLoop()};
  TestCallerIdentity identity;
  std::unique_ptr<ServerTaskAdaptor> adaptor =
      std::make_unique<ServerTaskAdaptor>(task, identity, server.log());
};

TEST_F(ServerTaskBusTest, IntrospectionListsTheCommittedMembers) {
  const QDBusMessage reply = Wait(Start(kIntrospectable, "Introspect", {}));
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  const std::string committed = test::ReadFileBytes(
      test::FixturePath("../../intake/com.brennmor.KeldromaServer.ServerTask.xml"));
  ASSERT_FALSE(committed.empty());

  const std::vector<std::string> expected = InterfaceMembers(Q(committed));
  // The order is left open here because the running object need not list its members as the file
  // does; the file's own order is checked below.
  EXPECT_THAT(InterfaceMembers(reply.arguments().value(0).toString()),
              UnorderedElementsAreArray(expected));
  // The committed file keeps the order that clients know.
  std::vector<std::string> names;
  for (const std::string& member : expected) {
    // The name starts after the first space and ends at the next space or bracket: "method
    // MkV4Dir(in s User" gives positions 7 to 14, "property ServerType n read" 9 to 19.
    const size_t from = member.find(' ') + 1;
    names.push_back(member.substr(from, member.find_first_of(" (", from) - from));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SubmitTask", "ServerType", "ServerVersion",
                                             "QueueLocation", "RaiseChkIfReq", "MkV4Dir",
                                             "ValidateCredentials", "CancelTask", "ResumeTask",
                                             "HoldTask", "WriteTaskInfo", "TaskExist"}));
  EXPECT_THAT(expected, ::testing::Contains("property ServerType n read"));
  EXPECT_THAT(expected,
              ::testing::Contains("method MkV4Dir(in s User, in s Domain, in s Path, in s "
                                  "SecurityLevel, out b)"));
}

TEST_F(ServerTaskBusTest, EveryMemberWorksOnTheQueue) {
  const QVariant type = Property("ServerType");
  // The D-Bus type "n" is a signed 16-bit number. toInt() would accept other number types as well,
  // so the type is checked by itself.
  EXPECT_EQ(type.metaType().id(), QMetaType::Short);
  EXPECT_EQ(type.toInt(), 2);
  EXPECT_EQ(Property("ServerVersion").toString().toStdString(),
            std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                std::to_string(kVersionRevision));
  EXPECT_EQ(Property("QueueLocation").toString().toStdString(), server.paths().QueuePath);

  PutTaskFile("nightly.k5f");
  EXPECT_TRUE(Yes("SubmitTask", {"nightly.k5f"}));
  // An accepted file leaves the input folder; the refused marker below has to stay where it is.
  EXPECT_FALSE(fs::exists(InQueue("nightly.k5f")));
  // The input folder's own marker is no task file.
  const std::string marker = InQueue(std::string(kFolderMarkerName));
  test::WriteFileBytes(marker, "Keldroma Folder Created On: today\r\n");
  EXPECT_FALSE(Yes("SubmitTask", {Q(std::string(kFolderMarkerName))}));
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_TRUE(Yes("TaskExist", {Q(kTaskKey)}));
  EXPECT_FALSE(Yes("TaskExist", {"000002-Nightly Backup"}));

  EXPECT_TRUE(Yes("HoldTask", {Q(kTaskKey)}));
  EXPECT_EQ(Task(field::kStatus), "Waiting - Hold");
  // The task is also "Waiting" before the hold, so it is the check of "Waiting - Hold" in between
  // that shows both calls had an effect.
  EXPECT_TRUE(Yes("ResumeTask", {Q(kTaskKey)}));
  EXPECT_EQ(Task(field::kStatus), "Waiting");

  const std::string infoFile = Task(field::kRF) + "/Info.v4i";
  // The file is there from the submission, so it has to go first to show that WriteTaskInfo writes
  // it anew.
  ASSERT_TRUE(fs::remove(infoFile));
  EXPECT_TRUE(Yes("WriteTaskInfo", {Q(kTaskKey)}));
  EXPECT_TRUE(fs::exists(infoFile));

  // Cancelling ends the task, so it comes after the calls that need a waiting one.
  EXPECT_TRUE(Yes("CancelTask", {Q(kTaskKey)}));
  EXPECT_EQ(Task(field::kStatus), status::kCompleteCancelled);
  EXPECT_EQ(Task(field::kRepCancel), "0");

  const std::string inside = server.paths().QueuePath + "OFFICE";
  EXPECT_TRUE(Yes("MkV4Dir", {"ann", "OFFICE", Q(inside), "1"}));
  EXPECT_TRUE(fs::exists(inside + "/" + std::string(kFolderMarkerName)));
  // User, domain and level are the same as in the call before, so the path outside the queue
  // folder alone decides the refusal.
  const std::string outside = home.root() + "/outside";
  EXPECT_FALSE(Yes("MkV4Dir", {"ann", "OFFICE", Q(outside), "1"}));
  EXPECT_FALSE(fs::exists(outside));

  test::WriteFileBytes(InQueue("a.urf"), "");
  test::WriteFileBytes(InQueue("b.urf"), "");
  // A path handles that one file, so b.urf stays. The same path again gives false because the file
  // is gone, and an empty path scans the folder and takes b.urf.
  EXPECT_TRUE(Yes("RaiseChkIfReq", {Q(InQueue("a.urf"))}));
  EXPECT_FALSE(fs::exists(InQueue("a.urf")));
  EXPECT_TRUE(fs::exists(InQueue("b.urf")));
  EXPECT_FALSE(Yes("RaiseChkIfReq", {Q(InQueue("a.urf"))}));
  EXPECT_TRUE(Yes("RaiseChkIfReq", {""}));
  EXPECT_FALSE(fs::exists(InQueue("b.urf")));

  // Once the server closes, clients find no object.
  adaptor->Unregister();
  // The connection itself is still open, so the error comes from the missing object and not from a
  // lost peer.
  EXPECT_EQ(Call("TaskExist", {Q(kTaskKey)}).type(), QDBusMessage::ErrorMessage);
}

TEST_F(ServerTaskBusTest, PipelinedSubmissionsAreAnsweredOnlyOnceTheirTasksAreSaved) {
  constexpr int kCalls = 5;
  std::vector<QDBusPendingCall> calls;
  for (int call = 1; call <= kCalls; ++call) {
    const std::string name = "job" + std::to_string(call) + ".k5f";
    PutTaskFile(name);
    // All five calls go out before the first wait, so the server has several submissions at hand
    // at once.
    calls.push_back(Start(ServerTaskAdaptor::kInterface, "SubmitTask", {Q(name)}));
  }
  // Each answer is looked at the moment it comes: the saved queue must hold its task.
  const std::string jobsFile = server.paths().DataPath + std::string(kJobsFileName);
  std::vector<int> savedAtAnswer;
  std::vector<bool> accepted;
  for (const QDBusPendingCall& call : calls) {
    const QDBusMessage reply = Wait(call);
    const std::string saved = test::ReadFileBytes(jobsFile);
    int tasks = 0;
    for (size_t at = saved.find("<TASK>"); at != std::string::npos;
         at = saved.find("<TASK>", at + 1)) {
      ++tasks;
    }
    savedAtAnswer.push_back(tasks);
    accepted.push_back(reply.arguments().value(0).toBool());
  }
  EXPECT_EQ(accepted, std::vector<bool>(kCalls, true));
  // The first answer needs at least one saved task, the fifth all five. More is allowed, since one
  // save may cover several submissions whose answers come later.
  for (int call = 0; call < kCalls; ++call) EXPECT_GE(savedAtAnswer[call], call + 1) << call;
  EXPECT_EQ(server.lists().taskStore().RowCount(), kCalls);
  for (int call = 1; call <= kCalls; ++call) {
    EXPECT_FALSE(fs::exists(InQueue("job" + std::to_string(call) + ".k5f")));
  }
}

TEST_F(ServerTaskBusTest, CallsOfAnotherUserAreRefusedAndChangeNothing) {
  PutTaskFile("nightly.k5f");
  // Submitted while the caller is still the real one, so there is a task that the refused calls
  // could change.
  ASSERT_TRUE(Yes("SubmitTask", {"nightly.k5f"}));
  const std::string infoFile = Task(field::kRF) + "/Info.v4i";
  // Removed so that a WriteTaskInfo which did its work in spite of the refusal would bring the
  // file back.
  ASSERT_TRUE(fs::remove(infoFile));
  PutTaskFile("second.k5f");
  test::WriteFileBytes(InQueue("a.urf"), "");
  const std::string newFolder = server.paths().QueuePath + "NEW";
  const QString key = Q(kTaskKey);

  identity.forced = true;
  // One above the server's own uid is a different user whatever account runs the tests, and no
  // such account has to exist.
  identity.forcedUid = ::geteuid() + 1;
  struct Case {
    QString member;
    QVariantList arguments;
  };
  // The arguments name things that exist: TaskExist gets the key of a real task and
  // ValidateCredentials the right password, so false or "Denied" comes from the refusal and not
  // from a bad argument.
  const std::vector<Case> cases = {
      {"SubmitTask", {"second.k5f"}},
      {"RaiseChkIfReq", {""}},
      {"RaiseChkIfReq", {Q(InQueue("a.urf"))}},
      {"MkV4Dir", {"ann", "OFFICE", Q(newFolder), "1"}},
      {"ValidateCredentials", {"$HOSTPRINC$", Q(std::string(FakeLogonService::kRight)), "", ""}},
      {"CancelTask", {key}},
      {"HoldTask", {key}},
      {"ResumeTask", {key}},
      {"WriteTaskInfo", {key}},
      {"TaskExist", {key}},
  };
  const std::string before = LogText();
  std::string expectedLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member.toStdString());
    // A refused call still gets an ordinary reply of the member's own type, not a bus error.
    const QVariant answer = Answer(c.member, c.arguments);
    if (c.member == "ValidateCredentials") {
      EXPECT_EQ(answer.toString().toStdString(), kLogonDenied);
    } else {
      EXPECT_EQ(answer.metaType().id(), QMetaType::Bool);
      EXPECT_FALSE(answer.toBool());
    }
    expectedLog += "Refused a call of " + c.member.toStdString() + " from uid " +
                   std::to_string(::geteuid() + 1) + ".";
  }
  // forced stays set, so the identity now answers with no uid at all, which has to be refused like
  // a foreign one.
  identity.forcedUid.reset();
  EXPECT_FALSE(Yes("TaskExist", {key}));
  expectedLog += "Refused a call of TaskExist from a caller of unknown uid.";

  // One entry for each call, nothing else.
  std::string logged;
  const std::string log = LogText().substr(before.size());
  // Each entry is cut from "Refused" to its line end, which drops whatever the log puts in front.
  // The pieces are joined without a separator, just as expectedLog was built, so an extra, lost or
  // reordered refusal changes the text.
  for (size_t at = log.find("Refused"); at != std::string::npos; at = log.find("Refused", at)) {
    const size_t end = log.find("\r\n", at);
    logged += log.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(logged, expectedLog);
  EXPECT_EQ(Task(field::kStatus), "Waiting");
  EXPECT_FALSE(fs::exists(infoFile));
  EXPECT_TRUE(fs::exists(InQueue("second.k5f")));
  EXPECT_TRUE(fs::exists(InQueue("a.urf")));
  EXPECT_FALSE(fs::exists(newFolder));
  EXPECT_EQ(server.lists().taskStore().RowCount(), 1);
  // The refusal comes before the password check, so a foreign caller cannot make the logon service
  // work.
  EXPECT_THAT(logon.Users(), IsEmpty());
}

TEST_F(ServerTaskBusTest, CredentialsAreAnsweredByTheRule) {
  struct Case {
    const char* name;
    QString username;
    std::string_view password;
    QString domain;
    std::string_view answer;
    bool checked;  // the logon service was asked
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"granted", "$HOSTPRINC$", FakeLogonService::kRight, "", kLogonGranted, true, ""},
      {"denied", "$hostprinc$@corp.example", FakeLogonService::kWrong, "", kLogonDenied, true, ""},
      {"check failed", "$HostPrinc$", FakeLogonService::kBroken, "$LOCALS$", kLogonDenied, true,
       "Unknown Error Occurred On Logon Procedure.\n\nthe stack is missing"},
      {"another user", "ann", FakeLogonService::kRight, "", kLogonOnlyCurrentUser, false, ""},
      // With a domain given the name is not split.
      {"pseudo user part with a domain", "$HOSTPRINC$@corp.example", FakeLogonService::kRight,
       "OFFICE", kLogonOnlyCurrentUser, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the count and the log are taken anew for each case, because the fixture keeps them
    // across the whole table.
    const size_t checks = logon.Users().size();
    const std::string before = LogText();
    const QVariant answer = Answer("ValidateCredentials",
                                   {c.username, Q(std::string(c.password)), c.domain, "S-1-5-21"});
    EXPECT_EQ(answer.toString().toStdString(), c.answer);
    EXPECT_EQ(logon.Users().size(), checks + (c.checked ? 1 : 0));
    if (c.logged.empty()) {
      EXPECT_EQ(LogText(), before);
    } else {
      EXPECT_THAT(LogText().substr(before.size()), HasSubstr(c.logged));
    }
  }
  // The check is always for the server's own account.
  EXPECT_EQ(logon.Users(), (std::vector<std::string>{"ann", "ann", "ann"}));
  for (const std::string_view password :
       {FakeLogonService::kRight, FakeLogonService::kWrong, FakeLogonService::kBroken}) {
    EXPECT_THAT(LogText(), Not(HasSubstr(std::string(password))));
  }
}

TEST_F(ServerTaskBusTest, TheDaemonIsAskedOnceForEachCaller) {
  // No task was submitted, so false is the right answer, and the 20 calls count merely as calls
  // from one connection.
  for (int call = 0; call < 20; ++call) EXPECT_FALSE(Yes("TaskExist", {Q(kTaskKey)}));
  EXPECT_EQ(identity.daemonLookups, 1);

  // Another connection is another caller, with a name of its own.
  QDBusConnection other = QDBusConnection::connectToBus(Q(bus.address()), "k5-test-other");
  QDBusMessage call =
      QDBusMessage::createMethodCall(serverBus.baseService(), ServerTaskAdaptor::kObjectPath,
                                     ServerTaskAdaptor::kInterface, "TaskExist");
  call << Q(kTaskKey);
  EXPECT_EQ(Wait(other.asyncCall(call)).type(), QDBusMessage::ReplyMessage);
  QDBusConnection::disconnectFromBus("k5-test-other");
  // One lookup for the first caller's 20 calls and one for this caller: the answer is kept by
  // connection, not by user, since both run under the same uid.
  EXPECT_EQ(identity.daemonLookups, 2);
}

TEST_F(ServerTaskBusTest, PasswordChecksPastTheBoundAreDeniedAtOnce) {
  // Closed before the first call, so no check can finish and make room while the bound is being
  // filled.
  logon.SetOpen(false);
  const QVariantList arguments = {"$HOSTPRINC$", Q(std::string(FakeLogonService::kRight)), "", ""};
  std::vector<QDBusPendingCall> waiting;
  for (size_t n = 0; n < ServerTask::kMostWaitingChecks; ++n) {
    waiting.push_back(Start(ServerTaskAdaptor::kInterface, "ValidateCredentials", arguments));
  }
  // Answered while every check still waits.
  for (int extra = 0; extra < 3; ++extra) {
    // Messages of one connection arrive in the order they were sent, so the waiting checks are
    // counted before these are looked at. The password is right, so the denial comes from the
    // bound alone.
    EXPECT_EQ(Answer("ValidateCredentials", arguments).toString().toStdString(), kLogonDenied);
  }
  for (const QDBusPendingCall& call : waiting) EXPECT_FALSE(call.isFinished());
  logon.SetOpen(true);
  for (const QDBusPendingCall& call : waiting) {
    // The checks that were let in still get their real answer; the denied ones took none of their
    // places.
    EXPECT_EQ(Wait(call).arguments().value(0).toString().toStdString(), kLogonGranted);
  }
  // The three extra calls never reached the service: with the bound of 8 named in the log entry, 8
  // users are noted and not 11.
  EXPECT_EQ(logon.Users().size(), ServerTask::kMostWaitingChecks);
  EXPECT_THAT(LogText(),
              HasSubstr("Denied a check of credentials at once: 8 checks wait already."));
}

TEST_F(ServerTaskBusTest, OtherCallsAreServedWhileAPasswordIsChecked) {
  logon.SetOpen(false);
  const QDBusPendingCall check =
      Start(ServerTaskAdaptor::kInterface, "ValidateCredentials",
            {"$HOSTPRINC$", Q(std::string(FakeLogonService::kRight)), "", ""});
  // Sent after the check on the same connection, yet answered before it, which shows that a
  // waiting check does not hold up the event loop.
  EXPECT_FALSE(Yes("TaskExist", {Q(kTaskKey)}));
  EXPECT_EQ(Property("ServerType").toInt(), 2);
  EXPECT_FALSE(check.isFinished());
  logon.SetOpen(true);
  const QDBusMessage reply = Wait(check);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(reply.arguments().value(0).toString().toStdString(), kLogonGranted);
}

TEST_F(ServerTaskBusTest, OddStringsNeverGiveABusError) {
  QString binary;
  // Starts at 1 because a D-Bus string cannot hold a zero character.
  for (char16_t code = 1; code < 256; ++code) binary.append(QChar(code));
  // Adds characters of several bytes and a path that climbs out of its folder and ends in
  // wildcards, to reach the members that treat their argument as a path.
  binary += QString::fromUtf8("\xE4\xB8\xAD\xF0\x9F\x98\x80/../$InQ/*?.urf");
  // A null QString travels as an empty string, so the three are an empty, a very long and a mixed
  // one.
  const std::vector<QString> odd = {QString(), QString(100000, 'x'), binary};
  const std::vector<std::pair<QString, int>> methods = {
      {"SubmitTask", 1}, {"RaiseChkIfReq", 1}, {"MkV4Dir", 4},  {"ValidateCredentials", 4},
      {"CancelTask", 1}, {"ResumeTask", 1},    {"HoldTask", 1}, {"WriteTaskInfo", 1},
      {"TaskExist", 1},
  };
  for (const auto& [member, count] : methods) {
    for (size_t i = 0; i < odd.size(); ++i) {
      SCOPED_TRACE(member.toStdString() + " with odd string " + std::to_string(i));
      QVariantList arguments;
      for (int n = 0; n < count; ++n) arguments.append(odd[i]);
      // The value does not matter here: Answer itself fails the test when a bus error comes back.
      Answer(member, arguments);
    }
  }
  // Here the user name is the accepted one, so the odd text gets as far as the password check and
  // has to be denied there.
  for (const QString& password : odd) {
    EXPECT_EQ(Answer("ValidateCredentials", {"$HOSTPRINC$", password, "", ""}).toString(),
              QString::fromLatin1(kLogonDenied.data(), kLogonDenied.size()));
  }
  // The properties are read after all the odd calls, to show that the object still answers.
  for (const char* property : {"ServerType", "ServerVersion", "QueueLocation"}) {
    EXPECT_TRUE(Property(property).isValid()) << property;
  }
  EXPECT_EQ(server.lists().taskStore().RowCount(), 0);
}

}  // namespace
}  // namespace k5
