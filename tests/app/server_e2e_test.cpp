// The real server with its real step runner: task files go in through the bus, run, and the
// queue is saved and loaded again, each test with its own home, queue folder and bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The bus name, object path and interface that Call hands to dbus-send; the method name is added
// to the interface after a dot.
constexpr const char* kService = "com.brennmor.KeldromaServer";
constexpr const char* kObject = "/com/brennmor/KeldromaServer/ServerTask";
constexpr const char* kInterface = "com.brennmor.KeldromaServer.ServerTask";
// Tag blocks of a database file: the key of each block, then its fields by tag.
using Blocks = std::map<std::string, std::map<std::string, std::string>>;

// Keeps the part before the first dot, so "alpha.lan" gives "alpha"; a name without a dot stays
// whole. The last byte of the zeroed buffer is never offered to gethostname, so the text is
// terminated even when the name is cut short.
std::string HostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  std::string host(name);
  return host.substr(0, host.find('.'));
}

std::string UserName() { return ::getpwuid(::getuid())->pw_name; }

// Replaces every occurrence from left to right. The search goes on behind the inserted text, so a
// replacement that contains the searched text is not replaced again. The searched text must not be
// empty, because an empty one matches at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The example task file with this computer and user filled in, as scripts/submit does it.
std::string HelloTaskFile() {
  const std::string example =
      test::ReadFileBytes(std::string(KELDROMA_FIXTURES) + "/../../examples/hello.k5f");
  return Replace(Replace(example, "@HOST@", HostName()), "@USER@", UserName());
}

// The example made a long task: its first step sleeps for the seconds given, and its second becomes
// a cleanup step, which only a cancel's return code 99 selects.
std::string LongTaskFile(const std::string& seconds) {
  // The start of the closing tag is part of the match, so the greeting in the first step's command
  // keeps its "Hello" and can still be found below.
  std::string file = Replace(HelloTaskFile(), "Hello</TASK", "Long</TASK");
  file = Replace(file, "Hello Report", "Long Report");
  file = Replace(file, "echo \"Hello from $(hostname)\"; exit 1",
                 "echo started; sleep " + seconds + "; exit 1");
  const std::string window = "<MINRC>1</MINRC>\r\n\t<MAXRC>1</MAXRC>";
  // Both edits rest on this position. The return code window is looked for behind it, which skips
  // the window of an earlier step, and it is replaced first: the longer text goes in behind the
  // command, so the position still holds when the command itself is replaced.
  const size_t second = file.find("date; exit 1");
  file.replace(file.find(window, second), window.size(),
               "<MINRC>99</MINRC>\r\n\t<MAXRC>99</MAXRC>");
  file.replace(second, std::string("date; exit 1").size(), "echo cleaning up; exit 1");
  return file;
}

// The state letter of the process that runs `sleep <seconds>` ('T' while stopped), '?' when
// there is none. Each test sleeps for its own number of seconds.
char SleepState(const std::string& seconds) {
  // In /proc a NUL byte ends each argument. Comparing the whole command line leaves out the shell,
  // whose own arguments merely contain the sleep command.
  const std::string cmdline = std::string("sleep") + '\0' + seconds + '\0';
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    if (test::ReadFileBytes(entry.path() / "cmdline") != cmdline) continue;
    const std::string stat = test::ReadFileBytes(entry.path() / "stat");
    // The process name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the last one is taken. In "123 (sleep) T 1" it is at index 10, and the state letter is at
    // index 12.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd != std::string::npos && nameEnd + 2 < stat.size()) return stat[nameEnd + 2];
  }
  return '?';
}

// Reads the tagged text without a full parser: a block reaches from its opening tag to the next
// one or to the end of the text, and a field starts with a tab and "<". A TASK block with the KEY
// 000001-Hello and the STATUS Complete is found as blocks["000001-Hello"]["STATUS"]. Of two blocks
// with the same key the later one wins, and a block without a KEY is filed under the empty string.
Blocks ReadBlocks(const std::string& path, const std::string& blockTag) {
  Blocks blocks;
  const std::string text = test::ReadFileBytes(path);
  const std::string open = "<" + blockTag + ">";
  for (size_t at = text.find(open); at != std::string::npos;) {
    const size_t next = text.find(open, at + open.size());
    const std::string block = text.substr(at, next == std::string::npos ? next : next - at);
    std::map<std::string, std::string> fields;
    for (size_t line = block.find("\t<"); line != std::string::npos;
         line = block.find("\t<", line + 1)) {
      const size_t tagEnd = block.find('>', line);
      const std::string tag = block.substr(line + 2, tagEnd - line - 2);
      const size_t close = block.find("</" + tag + ">", tagEnd);
      fields[tag] = block.substr(tagEnd + 1, close - tagEnd - 1);
    }
    blocks[fields["KEY"]] = fields;
    // After the last block this is npos, which ends the loop.
    at = next;
  }
  return blocks;
}

// Without the fields the save enciphers with fresh random characters each time.
Blocks WithoutEnciphered(Blocks blocks) {
  // The blocks came in by value, so the caller's copy keeps these fields.
  for (auto& [key, fields] : blocks) {
    fields.erase("EPASS");
    fields.erase("EENV");
  }
  return blocks;
}

// Tests the condition before the deadline, so one that already holds returns without a sleep, and
// one that comes true during the last sleep still counts. The limit is not exact: a slow
// condition, such as a bus call, can run past it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s,
               std::chrono::milliseconds poll = 50ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

// True once the process has SIGTERM blocked, as its status in /proc shows.
bool HoldsTermination(pid_t pid) {
  std::istringstream status(test::ReadFileBytes("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) {
      // The mask is hexadecimal, with signal n at bit n - 1. SIGTERM is 15, so bit 14 is tested: a
      // mask of 4000 gives true. The number conversion skips the tab after the label.
      return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
    }
  }
  return false;
}

class ServerEndToEnd : public ::testing::Test {
 protected:
  // Writes the settings before any server starts, so that its first read already finds this test's
  // own queue folder. The queue path ends in a slash because the helpers append file names to it
  // directly.
  ServerEndToEnd() : queue(home.root() + "/queue/") {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::create_directories(queue);
    fs::create_directories(fs::path(home.settingsFile()).parent_path());
    test::WriteFileBytes(home.settingsFile(), "[ServerSettings]\nServPath=" + queue + "\n");
  }

  void SetUp() override {
    // Checked here and not in the constructor, because a failed ASSERT returns from its function,
    // which a constructor does not allow.
    ASSERT_TRUE(fs::exists(test::BuiltProgram("VIDOZA"))) << "the step runner is not built";
  }

  std::unique_ptr<test::ChildProcess> Start() {
    return std::make_unique<test::ChildProcess>(test::BuiltProgram("K5Serv"),
                                                std::vector<std::string>{});
  }

  // The reply of a ServerTask method with text arguments, as dbus-send prints it.
  std::string Call(const std::string& method, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"--session", "--print-reply",
                                        "--dest=" + std::string(kService), kObject,
                                        std::string(kInterface) + "." + method};
    // dbus-send takes the type of an argument from its prefix, so each one is sent as a string.
    for (const std::string& argument : arguments) command.push_back("string:" + argument);
    test::ChildProcess call("/usr/bin/dbus-send", command);
    call.WaitFor(30s);
    return call.Output();
  }
  // False covers an error reply and a missing reply as well as a plain "boolean false", so an
  // expected false does not tell these apart.
  bool CallTrue(const std::string& method, const std::string& argument) {
    return Call(method, {argument}).find("boolean true") != std::string::npos;
  }

  // The queue is loaded and the bus object is there.
  bool WaitUntilServing(test::ChildProcess& server) {
    // Asks for a task that does not exist, since only a served object can answer "boolean false";
    // an error reply does not contain it. A server that ends early stops the wait at once, and the
    // last check turns that case into a failure.
    return WaitUntil([&] {
             return !server.Running() ||
                    Call("TaskExist", {"none"}).find("boolean false") != std::string::npos;
           }) &&
           server.Running();
  }

  // The file has to lie in the input folder before the call, which passes only its name.
  bool Submit(const std::string& fileName, const std::string& content) {
    test::WriteFileBytes(queue + "$InQ/" + fileName, content);
    return CallTrue("SubmitTask", fileName);
  }

  std::string RunFolder(const std::string& taskName, const std::string& id) const {
    return queue + HostName() + "/" + UserName() + "/" + taskName + "/" + id + "/";
  }
  // The id is fixed because each test has a fresh queue and submits a single task, which gets the
  // first number.
  std::string RunFile(const std::string& taskName, const std::string& fileName) const {
    return test::ReadFileBytes(RunFolder(taskName, "000001") + fileName);
  }
  // The info file's status line: the status, then the task's return code once it has ended.
  bool InfoSays(const std::string& taskName, const std::string& status) const {
    // What follows the status is matched too, so that one status is not taken for a longer one:
    // "Running" does not match "Running - Hold", and "Complete" matches "Complete (1)" but not
    // "Complete - Cancelled".
    const std::string info = RunFile(taskName, "Info.v4i");
    const std::string line = "Task Status.........: " + status;
    return info.find(line + "\r\n") != std::string::npos ||
           info.find(line + " (") != std::string::npos;
  }

  // Expects a normal end with exit code 0. The tests read the saved queue only after this, when
  // the server has finished writing.
  void Stop(test::ChildProcess& server) {
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitFor(60s), 0) << server.Output();
  }

  // Each call reads the file again, so a result kept from before a restart can be compared with a
  // new one.
  Blocks Tasks() const { return ReadBlocks(queue + "$Data/Jobs.dat", "TASK"); }
  Blocks Steps() const { return ReadBlocks(queue + "$Data/Steps.dat", "STEP"); }
  std::string LogText() const { return test::ReadFileBytes(queue + "$Data/SrvLog.txt"); }

  // The home must stay declared before the queue path: members are initialised in this order, and
  // the path is built from the home's root.
  test::TempHome home;
  test::PrivateBus bus;
  std::string queue;
};

// Follows one task through its whole life: taken from the input folder, run, reported, saved at
// shutdown, and loaded and saved once more by a second server.
TEST_F(ServerEndToEnd, ASubmittedTaskRunsToCompleteAndARestartShowsTheSameQueue) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  const std::string taskFile = HelloTaskFile();
  ASSERT_TRUE(Submit("hello.k5f", taskFile));
  EXPECT_FALSE(fs::exists(queue + "$InQ/hello.k5f"));
  EXPECT_TRUE(CallTrue("TaskExist", "000001-Hello"));
  ASSERT_TRUE(WaitUntil([&] { return InfoSays("Hello", "Complete"); }))
      << RunFile("Hello", "Info.v4i");

  const std::string report = RunFile("Hello", "Hello Report.txt");
  EXPECT_THAT(report, HasSubstr("    Task Hello - 000001\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\nHello from " + HostName() + "\r\n"));
  EXPECT_THAT(report, HasSubstr("Step 1 Status:.......................... Complete\r\n"));
  EXPECT_THAT(report, HasSubstr("Step 2 Status:.......................... Complete\r\n"));
  // The two literals join into one text, so the completion time must come on the very next line.
  EXPECT_THAT(report, HasSubstr("Task Status:............................ Complete\r\n"
                                "Complete Time:"));
  // The same return code 1 is padded to "01" in the report and in the saved queue, but stands as
  // "(1)" in the info file.
  EXPECT_THAT(report, HasSubstr("Task RC:................................ 01\r\n"));
  const std::string info = RunFile("Hello", "Info.v4i");
  EXPECT_THAT(info, HasSubstr("Task Name...........: Hello\r\n"));
  EXPECT_THAT(info, HasSubstr("Task ID.............: 000001\r\n"));
  EXPECT_THAT(info, HasSubstr("Task Status.........: Complete (1)\r\n"));
  EXPECT_THAT(info, HasSubstr("Progress............: Step 2 Of 2\r\n"));
  EXPECT_EQ(RunFile("Hello", "Original Task File.k5f"), taskFile);
  EXPECT_EQ(RunFile("Hello", "K5SubmitUser$.$$$"),
            HostName() + "/" + HostName() + "/" + UserName() + "\r\n");

  Stop(*server);
  const Blocks tasks = Tasks();
  // Stops the test here when the task is missing, as the lookup below would throw.
  ASSERT_EQ(tasks.count("000001-Hello"), 1u);
  const auto& task = tasks.at("000001-Hello");
  EXPECT_EQ(task.at("STATUS"), "Complete");
  EXPECT_EQ(task.at("JOBRC"), "01");
  EXPECT_EQ(task.at("CURSTEP"), "0002");
  EXPECT_EQ(task.at("USERNAME"), UserName());
  // The folder is saved without the slash that RunFolder puts at its end.
  EXPECT_EQ(task.at("RF"),
            RunFolder("Hello", "000001").substr(0, RunFolder("Hello", "000001").size() - 1));
  const Blocks steps = Steps();
  for (const char* key : {"000001-Hello-Step1", "000001-Hello-Step2"}) {
    ASSERT_EQ(steps.count(key), 1u) << key;
    EXPECT_EQ(steps.at(key).at("STEPSTATUS"), "Complete") << key;
    EXPECT_EQ(steps.at(key).at("STEPRC"), "01") << key;
    EXPECT_EQ(steps.at(key).at("PARENT"), "000001-Hello") << key;
  }
  EXPECT_EQ(steps.at("000001-Hello-Step1").at("COMMAND"),
            "echo \"Hello from $(hostname)\"; exit 1");

  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  EXPECT_TRUE(CallTrue("TaskExist", "000001-Hello"));
  Stop(*restarted);
  // The second server has saved again by now, so a field lost or changed by loading would show up
  // as a difference from the first save.
  EXPECT_EQ(WithoutEnciphered(Tasks()), WithoutEnciphered(tasks));
  EXPECT_EQ(WithoutEnciphered(Steps()), WithoutEnciphered(steps));
  EXPECT_EQ(LogText(), "");
}

TEST_F(ServerEndToEnd, HoldResumeAndCancelFromTheBusActOnARunningTask) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(Submit("long.k5f", LongTaskFile("67")));
  const std::string key = "000001-Long";
  ASSERT_TRUE(WaitUntil([&] { return RunFile("Long", "Step1.txt").starts_with("started"); }));
  // The output appears before the shell starts sleep, so the process is waited for as well;
  // otherwise the hold could come before there is a sleep to watch.
  ASSERT_TRUE(WaitUntil([] { return SleepState("67") != '?'; }));

  EXPECT_TRUE(CallTrue("HoldTask", key));
  // The info file is checked without waiting, so it must be up to date when the call returns. The
  // processes follow later through the runner, which is why their state is polled.
  EXPECT_TRUE(InfoSays("Long", "Running - Hold")) << RunFile("Long", "Info.v4i");
  EXPECT_TRUE(WaitUntil([] { return SleepState("67") == 'T'; }, 10s));
  EXPECT_TRUE(CallTrue("ResumeTask", key));
  EXPECT_TRUE(InfoSays("Long", "Running")) << RunFile("Long", "Info.v4i");
  EXPECT_TRUE(WaitUntil([] { return SleepState("67") != 'T'; }, 10s));
  EXPECT_TRUE(CallTrue("CancelTask", key));
  ASSERT_TRUE(WaitUntil([&] { return InfoSays("Long", "Complete - Cancelled"); }))
      << RunFile("Long", "Info.v4i");
  // The cancel ended the step and ran the cleanup step.
  EXPECT_TRUE(WaitUntil([] { return SleepState("67") == '?'; }, 10s));
  // The line breaks around the text make sure that it is the step's output, not the echo command
  // that contains the same words.
  EXPECT_THAT(RunFile("Long", "Long Report.txt"), HasSubstr("\r\ncleaning up\r\n"));
  // A task that has ended can no longer be held, and an unknown key cannot be cancelled.
  EXPECT_FALSE(CallTrue("HoldTask", key));
  EXPECT_FALSE(CallTrue("CancelTask", "000009-Unknown"));

  Stop(*server);
  EXPECT_EQ(Tasks().at(key).at("STATUS"), "Complete - Cancelled");
  EXPECT_EQ(Tasks().at(key).at("REPCANCEL"), "0");
}

TEST_F(ServerEndToEnd, SigtermStopsARunningTaskAndSavesTheQueue) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(Submit("long.k5f", LongTaskFile("60")));
  const std::string key = "000001-Long";
  ASSERT_TRUE(WaitUntil([&] { return RunFile("Long", "Step1.txt").starts_with("started"); }));

  // The close question answers itself, so the signal ends the server without an operator.
  Stop(*server);
  EXPECT_EQ(Tasks().at(key).at("STATUS"), "Complete - Cancelled");
  EXPECT_THAT(LogText(), HasSubstr("Some running tasks were Cancelled because Keldroma Server was "
                                   "shut down:\n\n" +
                                   key + "\n\n"));
  // Unlike a cancel from the bus, the shutdown does not run the cleanup step.
  EXPECT_THAT(RunFile("Long", "Long Report.txt"), Not(HasSubstr("cleaning up")));

  auto restarted = Start();
  ASSERT_TRUE(WaitUntilServing(*restarted)) << restarted->Output();
  EXPECT_TRUE(CallTrue("TaskExist", key));
  Stop(*restarted);
  // Loading and saving again must leave the cancelled task cancelled.
  EXPECT_EQ(Tasks().at(key).at("STATUS"), "Complete - Cancelled");
}

// Both servers share this test's bus. The second must end with code 0, and the first must still
// answer calls afterwards.
TEST_F(ServerEndToEnd, ASecondStartActivatesTheFirstAndEnds) {
  auto first = Start();
  ASSERT_TRUE(WaitUntilServing(*first)) << first->Output();
  auto second = Start();
  EXPECT_EQ(second->WaitFor(30s), 0) << second->Output();
  EXPECT_TRUE(first->Running());
  EXPECT_THAT(Call("TaskExist", {"none"}), HasSubstr("boolean false"));
  Stop(*first);
}

TEST_F(ServerEndToEnd, ASignalWhileTheStartWaitsForAQueueFolderEndsIt) {
  // Replaces the fixture's settings with an empty queue path, so the start stops to ask for a
  // folder.
  test::WriteFileBytes(home.settingsFile(), "[ServerSettings]\nServPath=\n");
  struct Moment {
    const char* what;
    std::function<bool(pid_t)> reached;
    // How often to look: blocking the signal is an early moment of the start and is polled every
    // millisecond, while a claimed name stays and can be polled slowly.
    std::chrono::milliseconds poll;
  };
  const std::vector<Moment> moments = {
      // Held from the first lines of main, the signal must wait for the server to listen,
      // past the splash, whose showing runs the event loop.
      {"as soon as the server holds it", HoldsTermination, 1ms},
      // The name is claimed before the load, which then waits for the queue-folder dialog.
      {"once the name is claimed", [this](pid_t) { return bus.HasOwner(kService); }, 50ms},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    auto server = Start();
    // Also stops when the server has ended, so that the next check fails with its output instead
    // of after a full minute.
    ASSERT_TRUE(WaitUntil([&] { return moment.reached(server->pid()) || !server->Running(); }, 60s,
                          moment.poll));
    ASSERT_TRUE(server->Running()) << server->Output();
    server->Signal(SIGTERM);
    // A start that is broken off ends with code 1, where Stop expects 0 from a server that was
    // serving. No data folder may be left behind.
    EXPECT_EQ(server->WaitFor(30s), 1) << server->Output();
    EXPECT_FALSE(fs::exists(queue + "$Data"));
  }
}

}  // namespace
}  // namespace k5
