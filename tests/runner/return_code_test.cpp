/*
 * Runs real steps through the runner program and checks which return code it reports: the
 * command's exit status, or the number in a return code file written during the run. Each case
 * gets its own scratch folder, polls STAT until the step has ended, then sends END and expects the
 * same code again. A separate test checks the parser for the file's text on its own.
 */
#include "runner/return_code.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/runner/runner_process.h"
#include "tests/runner/scratch_folder.h"
#include "tests/support/file_text.h"

namespace k5::runner::test {
namespace {

// One step to run and what it must report. An empty fileRc names no return code file, so the exit
// status decides.
struct ReturnCodeCase {
  std::string name;
  std::string command;
  std::string fileRc;
  std::optional<std::string> earlierRcFile;  // left from an earlier run, dated long ago
  std::string workDir;                       // below the run folder; "" for the marker
  int32_t returnCode = 0;
  std::string textHas;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const ReturnCodeCase& tested, std::ostream* out) { *out << tested.name; }

class StepReturnCode : public testing::TestWithParam<ReturnCodeCase> {};

TEST_P(StepReturnCode, StatAndEndReportIt) {
  const ReturnCodeCase& c = GetParam();
  ScratchFolder run;
  // Made for each case, so the case that names "missing" is the one whose working folder does not
  // exist.
  std::filesystem::create_directory(run.File("work"));
  StartRecord record = RecordForFolder(run.path());
  record.workDir = c.workDir.empty() ? "%K5S%" : run.File(c.workDir);
  if (c.earlierRcFile) {
    const std::string rcPath = (c.workDir.empty() ? run.path() : record.workDir) + "/" + c.fileRc;
    k5::test::WriteFileBytes(rcPath, *c.earlierRcFile);
    // 400 days back puts the file clearly before the step's start. A step that rewrites it renews
    // the time, which is what separates EarlierFileRewritten (6) from EarlierFileIgnored (2, not
    // the 9 in the file).
    std::filesystem::last_write_time(
        rcPath, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  }

  RunnerProcess runner(record, {c.command, c.fileRc, ""});
  const Answer ended = runner.StatUntilEnded();
  ASSERT_TRUE(ended.received);
  EXPECT_EQ(ended.reply.state, kStateEnded);
  EXPECT_EQ(ended.reply.returnCode, c.returnCode);

  const Answer end = runner.Exchange(kCodeEnd);
  ASSERT_TRUE(end.received);
  EXPECT_EQ(end.reply.state, kStateEnding);
  EXPECT_EQ(end.reply.returnCode, c.returnCode);
  EXPECT_EQ(end.reply.textLength, static_cast<int32_t>(end.text.size()));
  // An empty textHas is found in any text, so those cases ask nothing of the output.
  EXPECT_NE(end.text.find(c.textHas), std::string::npos) << end.text;
  // This is the runner's own exit status, 0 even when the step failed.
  EXPECT_EQ(runner.WaitExit(), 0);
}

// A command killed by a signal reports 128 plus the signal number, so SIGKILL gives 137. A file
// without a number falls back to the exit status.
const std::vector<ReturnCodeCase> kReturnCodeCases = {
    {"ExitStatus", "echo ran; exit 3", "", std::nullopt, "", 3, "ran"},
    {"CommandNotFound", "k5_no_such_command_here", "", std::nullopt, "", 127, "not found"},
    {"KilledBySignal", "kill -KILL $$", "", std::nullopt, "", 128 + 9, ""},
    {"FileWrittenDuringRun", "echo 7 > rc.txt; exit 1", "rc.txt", std::nullopt, "", 7, ""},
    {"EarlierFileRewritten", "echo 6 > rc.txt; exit 1", "rc.txt", "9", "", 6, ""},
    {"EarlierFileIgnored", "exit 2", "rc.txt", "9", "", 2, ""},
    {"MissingFileIgnored", "exit 4", "rc.txt", std::nullopt, "", 4, ""},
    {"FileWithoutNumberIgnored", "echo none > rc.txt; exit 5", "rc.txt", std::nullopt, "", 5, ""},
    {"FileInGivenWorkFolder", "echo 8 > rc.txt; exit 1", "rc.txt", std::nullopt, "work", 8, ""},
    {"WorkFolderMissing", "exit 0", "", std::nullopt, "missing", 127,
     "Step could not be started: cannot change to the working folder"},
};

// The names become part of the test names, so they must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Commands, StepReturnCode, testing::ValuesIn(kReturnCodeCases),
                         [](const auto& tested) { return tested.param.name; });

// Blanks and line ends around the number are accepted, as is one sign. Anything else gives no
// code, including 99999999999, which does not fit in 32 bits.
TEST(ReturnCodeText, TakesOnlyAWholeNumber) {
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
      {"7", 7},
      {" 12\r\n", 12},
      {"-3\n", -3},
      {"+4", 4},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"7x", std::nullopt},
      {"1 2", std::nullopt},
      {"+-5", std::nullopt},
      {"99999999999", std::nullopt}};
  for (const auto& [text, code] : cases) {
    EXPECT_EQ(ParseReturnCodeText(text), code) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace k5::runner::test
