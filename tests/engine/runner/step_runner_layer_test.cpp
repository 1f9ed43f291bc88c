#include "engine/runner/step_runner_layer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/text/app_error.h"
#include "runner/record_codec.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Property;
using ::testing::Throws;

constexpr int kSlot = 1;

// A program folder whose VIDOZA is the stand-in runner playing one scenario.
class StepRunnerLayerTest : public ::testing::Test {
 protected:
  // home_ is a member, so the temporary root already exists when this body runs.
  StepRunnerLayerTest() { std::filesystem::create_directory(folder()); }

  std::string folder() const { return home_.root() + "/bin"; }
  std::string outputFile() const { return home_.root() + "/Step1.txt"; }

  void InstallRunner(const std::string& scenario) const {
    const std::string path = folder() + "/VIDOZA";
    test::WriteFileBytes(
        path, "#!/bin/sh\nexec '" + test::BuiltProgram("echo_runner") + "' " + scenario + "\n");
    ::chmod(path.c_str(), 0700);
  }

  // The password is filled in so that a test can see it missing from what is sent. The output file
  // is where RunnerPid() looks for the process id.
  runner::StartRecord Record() const {
    runner::StartRecord record;
    record.userName = "jsmith";
    record.password = "secret";
    record.taskName = "Backup";
    record.outputFile = outputFile();
    return record;
  }

  // The runner's process id, as it wrote it into the output file.
  pid_t RunnerPid() const { return std::stoi(test::ReadFileBytes(outputFile())); }

  // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists, so
  // ESRCH means that the process has ended and has also been waited for.
  static bool Reaped(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

  test::TempHome home_;
};

// Bytes of every value, zero and 255 among them.
std::string Pattern(size_t size, int seed) {
  std::string text(size, '\0');
  // 7 and 256 have no common factor, so any 256 bytes in a row hold every value once. The seed
  // shifts the sequence: seed 1 starts 1, 8, 15 and seed 2 starts 2, 9, 16, so texts put in the
  // wrong order would show.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + seed) % 256);
  return text;
}

// Reads four bytes, lowest first: 70 11 01 00 in hex gives 70,000. The bytes are taken as
// unsigned, so one above 127 does not spread its sign over the others. The caller must make sure
// that four bytes follow the offset.
int32_t IntAt(std::string_view bytes, size_t offset) {
  const auto record = std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, 4);
  return static_cast<int32_t>(record[0] | record[1] << 8 | record[2] << 16 |
                              static_cast<uint32_t>(record[3]) << 24);
}

struct TextSizes {
  size_t command;
  size_t fileRc;
  size_t environ;
};

TEST_F(StepRunnerLayerTest, TextsPassIntactThroughThePipes) {
  InstallRunner("echo");
  PipeStepRunnerLink link(folder());
  EXPECT_EQ(link.StepRunnerPath(), folder() + "/VIDOZA");
  // The sizes lie on both sides of 4096 bytes, and 70,000 is more than the 65,536 bytes a Linux
  // pipe holds by default, so such a text passes only while the other side is reading. Zero stands
  // in each of the three places once or more.
  const std::vector<TextSizes> cases = {
      {0, 0, 0}, {1, 0, 4097}, {4096, 1, 0}, {4097, 70'000, 1}, {70'000, 0, 70'000},
  };
  for (const TextSizes& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.fileRc) + "/" +
                 std::to_string(c.environ));
    const StepTexts texts{Pattern(c.command, 1), Pattern(c.fileRc, 2), Pattern(c.environ, 3)};
    // Each case launches into the slot the case before it used, with only the end request in
    // between and no CloseStepRunner.
    ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), texts));
    const pid_t pid = RunnerPid();

    // The first reply's text is all that the start brought the runner.
    const RunnerReply reply = link.ExchangeWithStepRunner(kSlot, runner::kCodeStat);
    const std::string& got = reply.text;
    // The texts follow the fixed record end to end with no separator, so the lengths at 224, 228
    // and 232 are the only thing that tells where one stops and the next begins.
    ASSERT_EQ(got.size(), runner::kStartRecordSize + c.command + c.fileRc + c.environ);
    EXPECT_EQ(reply.status.textLength, static_cast<int32_t>(got.size()));
    EXPECT_EQ(IntAt(got, 224), static_cast<int32_t>(c.command));
    EXPECT_EQ(IntAt(got, 228), static_cast<int32_t>(c.fileRc));
    EXPECT_EQ(IntAt(got, 232), static_cast<int32_t>(c.environ));
    EXPECT_EQ(got.substr(80, 40), std::string(40, ' ')) << "the password is never sent";
    EXPECT_EQ(got.substr(40, 6), "jsmith");
    std::string_view rest(got);
    rest.remove_prefix(runner::kStartRecordSize);
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 70,000 binary bytes.
    EXPECT_TRUE(rest.substr(0, c.command) == texts.command);
    EXPECT_TRUE(rest.substr(c.command, c.fileRc) == texts.fileRc);
    EXPECT_TRUE(rest.substr(c.command + c.fileRc) == texts.environ);

    const RunnerReply end = link.ExchangeWithStepRunner(kSlot, runner::kCodeEnd);
    EXPECT_EQ(end.status.state, runner::kStateEnding);
    // The process is already waited for when the exchange of the end request returns; no further
    // call is needed for it.
    EXPECT_TRUE(Reaped(pid));
    EXPECT_FALSE(link.IsLost(kSlot));
  }
}

// An empty value means that the caller passes none; sentValue is what the runner must then see in
// the request.
struct RequestStep {
  std::string_view code;
  std::optional<int32_t> value;
  int32_t sentValue;
};

TEST_F(StepRunnerLayerTest, ValueIsKeptFromTheLastPriorityOrDiagnosticRequest) {
  InstallRunner("echo");
  PipeStepRunnerLink link(folder());
  ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), {}));
  // Followed through: 0 before any value is given, 45 from the priority request, still 45 at the
  // next status request, then 1 from the diagnostic request, which the kill and end requests carry
  // on.
  const std::vector<RequestStep> steps = {
      {runner::kCodeStat, std::nullopt, 0},  {runner::kCodePriority, 45, 45},
      {runner::kCodeStat, std::nullopt, 45}, {runner::kCodeDiagnostic, 1, 1},
      {runner::kCodeKill, std::nullopt, 1},  {runner::kCodeEnd, std::nullopt, 1},
  };
  RunnerReply reply;
  for (const RequestStep& step : steps) {
    reply = link.ExchangeWithStepRunner(kSlot, step.code, step.value);
    // The stand-in answers each request's Value as the return code.
    EXPECT_EQ(reply.status.returnCode, step.sentValue) << step.code;
  }
  // The last reply's text is the request as the runner read it.
  EXPECT_EQ(reply.text.substr(0, 4), "\x45\x4E\x44\x20");
  EXPECT_EQ(reply.status.state, runner::kStateEnding);
}

// One way to lose a runner, with the answers the link must then give in its place.
struct LostCase {
  std::string name;
  std::string scenario;  // empty: no runner is installed
  // The expected result of LaunchStepRunner; false where the loss happens during the launch
  // itself.
  bool launched;
  int goodReplies;  // answered before the loss
  // The test kills the process itself after the good replies, so the loss is met while sending and
  // not while reading.
  bool killedMidStep;
  std::string reason;
  std::string workDir = {};
};

// Short waits, so that the cases of a runner that does not answer take little time.
constexpr StepRunnerLimits kShortWaits{.reply = std::chrono::milliseconds(200),
                                       .endingReply = std::chrono::milliseconds(1000),
                                       .missedReplies = 3,
                                       .exit = std::chrono::milliseconds(300)};

TEST_F(StepRunnerLayerTest, LostRunnerEndsItsStepWithoutBlocking) {
  // The limit depends on the start record, so the "huge" scenario is told to announce exactly one
  // byte more than this record allows.
  const int32_t allowed = runner::MaxReplyTextLength(Record());
  // The last case's folder is a slash and 256 letters, 257 bytes in all, which is one over the
  // limit.
  const std::vector<LostCase> cases = {
      {"missing", "", false, 0, false,
       "cannot start " + folder() + "/VIDOZA: No such file or directory"},
      {"silent at the start", "silent", false, 0, false,
       "reading the start reply: no answer within 1000 ms"},
      {"died", "die", true, 1, false, "reading the reply to \"STAT\": the runner closed its pipe"},
      {"killed mid-step", "echo", true, 1, true,
       "sending the request \"STAT\": the runner closed its pipe"},
      {"text too long", "huge " + std::to_string(allowed + 1), true, 0, false,
       "the reply announces " + std::to_string(allowed + 1) + " bytes of text, over the " +
           std::to_string(allowed) + " allowed"},
      {"path too long", "echo", false, 0, false, "the working folder is longer than 256 bytes",
       "/" + std::string(256, 'w')},
  };
  for (const LostCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files may be left from the case before. An old program would let "missing" start a
    // runner, and an old output file would make a runner that never started look started, with a
    // stale process id.
    std::filesystem::remove(folder() + "/VIDOZA");
    std::filesystem::remove(outputFile());
    if (!c.scenario.empty()) InstallRunner(c.scenario);
    PipeStepRunnerLink link(folder(), kShortWaits);

    runner::StartRecord record = Record();
    record.workDir = c.workDir;
    EXPECT_EQ(link.LaunchStepRunner(kSlot, record, {"exit 0", "", ""}), c.launched);
    for (int i = 0; i < c.goodReplies; ++i) {
      EXPECT_EQ(link.ExchangeWithStepRunner(kSlot, runner::kCodeStat).status.state, 1);
    }
    // Only a runner that got as far as writing its process id can be checked for being reaped
    // below.
    const bool started = std::filesystem::exists(outputFile());
    if (c.killedMidStep) {
      ::kill(RunnerPid(), SIGKILL);
      // Gone for certain once it is a zombie, so the next write meets a closed pipe.
      const std::string stat = "/proc/" + std::to_string(RunnerPid()) + "/stat";
      // In this file the state letter follows the command name, which ends with a parenthesis. The
      // runner stays a zombie until its parent, this process, waits for it, so the state does not
      // vanish between two looks.
      while (test::ReadFileBytes(stat).find(") Z ") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }

    // The first exchange may be the one that finds the loss; the second must repeat the same
    // reason without a runner. The end request still gets the ending state, so a caller that
    // finishes its step sees the answer it waits for.
    for (const std::string_view code : {runner::kCodeStat, runner::kCodeStat, runner::kCodeEnd}) {
      const RunnerReply reply = link.ExchangeWithStepRunner(kSlot, code);
      EXPECT_EQ(reply.status.state,
                code == runner::kCodeEnd ? runner::kStateEnding : runner::kStateEnded);
      EXPECT_EQ(reply.status.returnCode, 127);
      EXPECT_EQ(reply.text, "Step runner lost: " + c.reason) << code;
      EXPECT_EQ(reply.status.textLength, static_cast<int32_t>(reply.text.size()));
      // The usage stays that of the last reply that had one.
      EXPECT_EQ(reply.status.usageValid, c.goodReplies > 0 ? 1 : 0);
      EXPECT_EQ(reply.status.cpuTime1, static_cast<uint64_t>(c.goodReplies));
      EXPECT_EQ(reply.status.cpuTime2, static_cast<uint64_t>(2 * c.goodReplies));
      EXPECT_EQ(reply.status.peakMemoryKB, 100 * c.goodReplies);
      EXPECT_EQ(runner::CountFromCurrency(reply.status.ioCountScaled), c.goodReplies);
    }
    EXPECT_TRUE(link.IsLost(kSlot));
    if (started) {
      // The lost process must be waited for before CloseStepRunner is called, not by it.
      EXPECT_TRUE(Reaped(RunnerPid()));
    }
    link.CloseStepRunner(kSlot);
  }
}

// A reply that comes late belongs to the request before: it is passed over, and the next
// request is answered by its own reply.
TEST_F(StepRunnerLayerTest, ARunnerLateWithAReplyIsAskedAgainAtTheNextExchange) {
  InstallRunner("slow 400");
  PipeStepRunnerLink link(folder(), kShortWaits);
  ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), {}));

  const RunnerReply late = link.ExchangeWithStepRunner(kSlot, runner::kCodeStat);
  // A single late reply is not a loss: the state stays below ended and no usage is marked valid,
  // so the caller can take the step as still running.
  EXPECT_TRUE(late.late);
  EXPECT_LT(late.status.state, runner::kStateEnded);
  EXPECT_EQ(late.status.usageValid, 0);
  EXPECT_FALSE(link.IsLost(kSlot));
  // Long enough for the late reply to have come.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  const RunnerReply next = link.ExchangeWithStepRunner(kSlot, runner::kCodePriority, 45);
  EXPECT_FALSE(next.late);
  // The stand-in counts the requests in its usage and answers the Value as the return code.
  EXPECT_EQ(next.status.cpuTime1, 2u);
  // Had the first reply been taken for this one, the count would be 1, the return code 0 and the
  // text that of the status request.
  EXPECT_EQ(next.status.returnCode, 45);
  EXPECT_EQ(next.text.substr(0, 4), "PRTY");
  EXPECT_FALSE(link.IsLost(kSlot));
  EXPECT_EQ(link.ExchangeWithStepRunner(kSlot, runner::kCodeEnd).status.state,
            runner::kStateEnding);
}

TEST_F(StepRunnerLayerTest, ARunnerThatStopsAnsweringIsLostAfterTheBound) {
  InstallRunner("hang");
  // lateCodes may be missed without harm; lastCode is the request whose missing answer turns the
  // slot into a lost one.
  struct Case {
    std::string name;
    std::vector<std::string_view> lateCodes;  // answered late, then the last one loses it
    std::string_view lastCode;
    std::string reason;
  };
  // With kShortWaits the third miss in a row is the bound, so two late replies come first. An
  // unanswered end or kill loses the runner at once, whatever the count, and the end is given the
  // longer wait of 1000 ms.
  const std::vector<Case> cases = {
      {"requests missed in a row",
       {runner::kCodeStat, runner::kCodeDiagnostic},
       runner::kCodeStat,
       "no answer to 3 requests in a row, each within 200 ms"},
      {"the end of its step",
       {runner::kCodeStat},
       runner::kCodeEnd,
       "reading the reply to \"END \": no answer within 1000 ms"},
      {"the kill of its step",
       {},
       runner::kCodeKill,
       "reading the reply to \"KILL\": no answer within 200 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A link of its own for each case, so that missed replies are counted from zero.
    PipeStepRunnerLink link(folder(), kShortWaits);
    ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), {}));
    const pid_t pid = RunnerPid();
    for (const std::string_view code : c.lateCodes) {
      EXPECT_TRUE(link.ExchangeWithStepRunner(kSlot, code).late) << code;
      EXPECT_FALSE(link.IsLost(kSlot));
    }
    const RunnerReply lost = link.ExchangeWithStepRunner(kSlot, c.lastCode);
    EXPECT_FALSE(lost.late);
    EXPECT_EQ(lost.status.state,
              c.lastCode == runner::kCodeEnd ? runner::kStateEnding : runner::kStateEnded);
    EXPECT_EQ(lost.status.returnCode, 127);
    EXPECT_EQ(lost.text, "Step runner lost: " + c.reason);
    EXPECT_TRUE(link.IsLost(kSlot));
    EXPECT_TRUE(Reaped(pid));
  }
}

// No signal to the server's process group (a Ctrl-C at its terminal) reaches the runner.
TEST_F(StepRunnerLayerTest, RunnerHasASessionOfItsOwnWithTheStepUmaskAndTheServersMark) {
  InstallRunner("echo");
  // An outer server's mark is not passed on.
  ::setenv("K5_SERVER_PID", "1", 1);
  // The umask is octal 027, which the runner must find as the four digits 0027 in its environment.
  PipeStepRunnerLink link(folder(), {}, 027);
  ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), {}));
  ::unsetenv("K5_SERVER_PID");
  // The first reply carries the start data, so it is used up here; only later replies answer the
  // request itself.
  link.ExchangeWithStepRunner(kSlot, runner::kCodeStat);

  std::istringstream ids(link.ExchangeWithStepRunner(kSlot, "IDS ").text);
  pid_t pid = 0, group = 0, session = 0;
  ids >> pid >> group >> session;
  EXPECT_EQ(pid, RunnerPid());
  // A process whose group and session both equal its own id leads them, as setsid leaves it.
  EXPECT_EQ(group, pid);
  EXPECT_EQ(session, pid);

  // The line break put in front lets the first variable match as a whole line too. Without the
  // breaks on both sides, "K5_SERVER_PID=1" would also match a server whose id merely starts with
  // 1, such as 1234.
  const std::string environment = "\n" + link.ExchangeWithStepRunner(kSlot, "ENV ").text;
  EXPECT_THAT(environment, HasSubstr("\nK5_STEP_UMASK=0027\n"));
  EXPECT_THAT(environment, HasSubstr("\nK5_SERVER_PID=" + std::to_string(::getpid()) + "\n"));
  EXPECT_THAT(environment, Not(HasSubstr("\nK5_SERVER_PID=1\n")));
}

TEST_F(StepRunnerLayerTest, NextLaunchInALostSlotStartsAfresh) {
  // No program is installed yet, so the first launch fails and marks the slot lost. The same link
  // must find the program once it is there, without CloseStepRunner being called first.
  PipeStepRunnerLink link(folder());
  EXPECT_FALSE(link.LaunchStepRunner(kSlot, Record(), {}));
  EXPECT_TRUE(link.IsLost(kSlot));

  InstallRunner("echo");
  ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), {}));
  EXPECT_FALSE(link.IsLost(kSlot));
  const RunnerReply reply = link.ExchangeWithStepRunner(kSlot, runner::kCodeStat);
  EXPECT_EQ(reply.status.state, 1);
  // The count of the new runner's own requests: nothing is carried over from the lost one.
  EXPECT_EQ(reply.status.cpuTime1, 1u);
}

TEST_F(StepRunnerLayerTest, SlotIsClosedOnceAndASecondCloseTouchesNothing) {
  InstallRunner("echo");
  PipeStepRunnerLink link(folder());
  ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), {}));
  // The end request makes the link give up its descriptors, which is what frees their numbers for
  // the two files opened next.
  ASSERT_EQ(link.ExchangeWithStepRunner(kSlot, runner::kCodeEnd).status.state,
            runner::kStateEnding);

  // The descriptors the slot gave up are handed out again; closing the slot again must not
  // take them away from their new owners.
  const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The system hands out the lowest free number, so these files are likely to get the very numbers
  // the link has just released.
  const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  link.CloseStepRunner(kSlot);
  link.CloseStepRunner(kSlot);
  // F_GETFD fails on a closed descriptor, so any other result shows that the file is still open.
  EXPECT_NE(::fcntl(first, F_GETFD), -1);
  EXPECT_NE(::fcntl(second, F_GETFD), -1);
  ::close(first);
  ::close(second);

  // A closed slot has no runner to ask: its step is ended for it.
  const RunnerReply reply = link.ExchangeWithStepRunner(kSlot, runner::kCodeStat);
  EXPECT_EQ(reply.status.state, runner::kStateEnded);
  EXPECT_EQ(reply.text, "Step runner lost: no step runner is running in the slot");
}

TEST_F(StepRunnerLayerTest, RunnerThatStaysAfterItsEndIsKilledAndReaped) {
  InstallRunner("linger");
  // Only the wait for the exit is shortened; the other limits keep their defaults.
  PipeStepRunnerLink link(folder(), {.exit = std::chrono::milliseconds(200)});
  ASSERT_TRUE(link.LaunchStepRunner(kSlot, Record(), {}));
  const RunnerReply reply = link.ExchangeWithStepRunner(kSlot, runner::kCodeEnd);
  EXPECT_EQ(reply.status.state, runner::kStateEnding);
  EXPECT_TRUE(Reaped(RunnerPid()));
  // The runner did answer the end request, so having to kill it afterwards does not count as a
  // loss.
  EXPECT_FALSE(link.IsLost(kSlot));
}

// The runner's open descriptors and what each refers to, as the stand-in lists them.
std::map<std::string, std::string> RunnerDescriptors(PipeStepRunnerLink& link, int slot) {
  std::map<std::string, std::string> descriptors;
  std::istringstream lines(link.ExchangeWithStepRunner(slot, "FDS ").text);
  // The text is read as pairs parted by white space, so a target with a space in it would shift
  // all pairs after it.
  std::string number, target;
  while (lines >> number >> target) descriptors[number] = target;
  return descriptors;
}

TEST_F(StepRunnerLayerTest, RunnerHoldsNoOtherEndOfTheServersPipes) {
  InstallRunner("echo");
  PipeStepRunnerLink link(folder());
  ASSERT_TRUE(link.LaunchStepRunner(1, Record(), {}));
  ASSERT_TRUE(link.LaunchStepRunner(2, Record(), {}));
  // Uses up the replies that carry the start data, so that the next text from each runner is its
  // descriptor list.
  link.ExchangeWithStepRunner(1, runner::kCodeStat);
  link.ExchangeWithStepRunner(2, runner::kCodeStat);
  const auto first = RunnerDescriptors(link, 1);
  auto second = RunnerDescriptors(link, 2);
  EXPECT_EQ(second["2"], "/dev/null");
  // Both ends of a pipe show the same target on Linux, so four different targets mean two pipes
  // for each runner, none of them shared.
  const std::set<std::string> pipes = {first.at("0"), first.at("1"), second.at("0"),
                                       second.at("1")};
  EXPECT_EQ(pipes.size(), 4u);
  for (const auto& [number, target] : second) {
    // The second runner is launched while the link holds its ends of the first one's pipes. If it
    // inherited one, the first runner would not see its input end when the link closes it.
    if (number != "0" && number != "1") {
      EXPECT_FALSE(pipes.contains(target)) << number;
    }
  }
}

TEST_F(StepRunnerLayerTest, SlotOutsideTheTablesRaisesSubscript) {
  PipeStepRunnerLink link(folder());
  const auto subscript = Throws<AppError>(Property(&AppError::Number, kErrSubscript));
  // The nearest numbers outside the range on both sides; the valid slots run from 0 to 30.
  for (const int slot : {-1, 31}) {
    SCOPED_TRACE(slot);
    EXPECT_THAT([&] { link.LaunchStepRunner(slot, Record(), {}); }, subscript);
    EXPECT_THAT([&] { link.ExchangeWithStepRunner(slot, runner::kCodeStat); }, subscript);
    EXPECT_THAT([&] { link.CloseStepRunner(slot); }, subscript);
    EXPECT_THAT([&] { link.IsLost(slot); }, subscript);
  }
  // A slot that never had a runner is not lost, and the two outermost slots raise nothing.
  EXPECT_FALSE(link.IsLost(0));
  EXPECT_FALSE(link.IsLost(30));
}

}  // namespace
}  // namespace k5
