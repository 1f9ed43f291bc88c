/*
 * Checks what a step finds when it starts: its work folder, environment, umask, session, input and
 * output file, and what the start reply says about it. Several tests let a short command print
 * what it sees and compare that with the text of the end reply, by way of EndText. The environment
 * and umask tests change the test process itself, because the runner inherits from it, and undo
 * the change at their end for the tests that follow.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "runner/record_codec.h"
#include "runner/step_session.h"
#include "tests/runner/proc_probe.h"
#include "tests/runner/runner_process.h"
#include "tests/runner/scratch_folder.h"

namespace k5::runner::test {
namespace {

// Runs the command to its end and gives back the text of the end reply.
std::string EndText(const StartRecord& record, const StepTextsToSend& texts) {
  RunnerProcess runner(record, texts);
  // The command has to finish by itself before the end is requested, since that request also ends
  // what is left of the tree.
  EXPECT_TRUE(runner.StatUntilEnded().received);
  const Answer end = runner.Exchange(kCodeEnd);
  EXPECT_EQ(end.reply.state, kStateEnding);
  return end.text;
}

struct WorkFolderCase {
  std::string name;
  bool given;
  std::string workDir;  // used when not given
};

void PrintTo(const WorkFolderCase& tested, std::ostream* out) { *out << tested.name; }

class StepWorkFolder : public testing::TestWithParam<WorkFolderCase> {};

TEST_P(StepWorkFolder, IsTheGivenOneOrTheRunFolder) {
  ScratchFolder run;
  ScratchFolder other;
  StartRecord record = RecordForFolder(run.path());
  record.workDir = GetParam().given ? other.path() : GetParam().workDir;
  // Both sides are real paths: `pwd -P` resolves symbolic links, and ScratchFolder has done the
  // same for its path.
  EXPECT_EQ(EndText(record, {"pwd -P", "", ""}), GetParam().given ? other.path() : run.path());
}

// An empty folder and the marker text both count as none given, so the step then runs in the run
// folder.
INSTANTIATE_TEST_SUITE_P(WorkDir, StepWorkFolder,
                         testing::Values(WorkFolderCase{"Given", true, ""},
                                         WorkFolderCase{"Empty", false, ""},
                                         WorkFolderCase{"Marker", false, "%K5S%"}),
                         [](const auto& tested) { return tested.param.name; });

TEST(StepEnvironment, IsTheRunnersWithTheEnvironLinesApplied) {
  ScratchFolder run;
  // This name is absent from the lines below, so the step can get its value only from the runner's
  // environment.
  setenv("K5_TEST_KEPT", "kept", 1);
  setenv("K5_TEST_REPLACED", "original", 1);
  // The third line has no "=" and the fourth has no name. Both are passed over, and the
  // replacement after them shows that the lines which follow still apply.
  const std::string environ =
      "K5_TEST_FIRST=one\r\nK5_TEST_SECOND=two words\nno setting here\r\n=nameless\r\n"
      "K5_TEST_REPLACED=replaced\r\n";
  const std::string command =
      "printf '%s|%s|%s|%s' \"$K5_TEST_FIRST\" \"$K5_TEST_SECOND\" \"$K5_TEST_REPLACED\" "
      "\"$K5_TEST_KEPT\"";
  EXPECT_EQ(EndText(RecordForFolder(run.path()), {command, "", environ}),
            "one|two words|replaced|kept");
  unsetenv("K5_TEST_KEPT");
  unsetenv("K5_TEST_REPLACED");
}

// The server keeps its own files private with umask 077; the steps get the user's.
TEST(StepStart, TakesTheUmaskTheServerGivesAndNotTheRunners) {
  struct Case {
    std::string given;  // "" for none
    std::string umask;
  };
  // umask returns the mask it replaces, which is kept to be put back at the end. The runner
  // inherits 077, so a step that prints 0077 has kept the runner's mask.
  const mode_t own = umask(077);
  // "002" is a valid mask that the shell prints with four digits. With no value, with "0999",
  // whose digits are not octal, and with "22x", which ends in a letter, the step stays at 0077.
  for (const Case& c : std::vector<Case>{
           {"0022", "0022"}, {"002", "0002"}, {"", "0077"}, {"0999", "0077"}, {"22x", "0077"}}) {
    SCOPED_TRACE(c.given);
    ScratchFolder run;
    if (!c.given.empty()) setenv("K5_STEP_UMASK", c.given.c_str(), 1);
    // The shell puts "none" there only if the variable is not set at all, so this also shows that
    // the step does not get to see K5_STEP_UMASK.
    EXPECT_EQ(
        EndText(RecordForFolder(run.path()), {"umask; echo \"${K5_STEP_UMASK-none}\"", "", ""}),
        c.umask + "\r\nnone");
    unsetenv("K5_STEP_UMASK");
    // The runner's own output file stays the owner's alone.
    struct stat info {};
    ASSERT_EQ(stat(RecordForFolder(run.path()).outputFile.c_str(), &info), 0);
    // Under mask 0022 a file created with 0666 would come out as 0644, so 0600 shows that the
    // step's mask does not open up this file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  umask(own);
}

TEST(StepStart, RunsInItsOwnSessionWithNoInputAndItsOutputInTheFile) {
  ScratchFolder run;
  RunnerProcess runner(RecordForFolder(run.path()),
                       {"cat; echo out; echo err >&2; sleep 300", "", ""});
  ASSERT_TRUE(runner.startReply());
  const StartReply& reply = *runner.startReply();
  // A step that runs has a value above 0 here and a 1 after it; both are 0 when the step could not
  // start, as the next test shows.
  EXPECT_GT(reply.values[0], 0);
  EXPECT_EQ(reply.values[1], 1);
  EXPECT_EQ(reply.values[2], 42);
  EXPECT_EQ(reply.values[3], 1);
  EXPECT_EQ(reply.text, "VIDOZA");

  const pid_t step = runner.stepPid();
  const std::optional<ProcStat> leader = ReadProcStat(step);
  ASSERT_TRUE(leader);
  // A process whose session id equals its own process id leads that session.
  EXPECT_EQ(leader->session, step);
  EXPECT_EQ(leader->parent, runner.pid());

  // cat ends at once on /dev/null, so both lines arrive while the step still runs.
  ASSERT_TRUE(Eventually([&] {
    std::error_code missing;
    return std::filesystem::file_size(run.File("Step1.txt"), missing) >= 8;
  }));
  struct stat info {};
  ASSERT_EQ(stat(run.File("Step1.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(runner.Exchange(kCodeStat).reply.state, kStateRunning);

  runner.Exchange(kCodeKill);
  const Answer end = runner.Exchange(kCodeEnd);
  // The shell writes "out" and "err" with plain newlines; the reply has \r\n between the lines and
  // no line end after the last.
  EXPECT_EQ(end.text, "out\r\nerr");
}

TEST(StepStart, ReplyOfAStepThatCouldNotStartNamesNoProcess) {
  ScratchFolder run;
  StartRecord record = RecordForFolder(run.path());
  // This folder is never created, so the step cannot enter it.
  record.workDir = run.File("missing");
  RunnerProcess runner(record, {"exit 0", "", ""});
  ASSERT_TRUE(runner.startReply());
  EXPECT_EQ(runner.startReply()->values[0], 0);
  EXPECT_EQ(runner.startReply()->values[1], 0);
  const Answer status = runner.Exchange(kCodeStat);
  EXPECT_EQ(status.reply.state, kStateEnded);
  // The command would have returned 0, so 127 comes from the failed start. The runner stays up and
  // reports it like the code of a step that has ended.
  EXPECT_EQ(status.reply.returnCode, 127);
  EXPECT_EQ(status.reply.usageValid, 1);
}

}  // namespace
}  // namespace k5::runner::test
