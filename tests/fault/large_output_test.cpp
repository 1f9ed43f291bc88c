// A healthy step that prints more than a screen can hold: with no row bound (buffer height 0)
// the end of its output is as long as the searched part of its output file allows, and the
// server takes it whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/server_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kLines = 150'000;
// The searched part of the output file by default (MSFS 1024 KB): the text sent is no longer.
constexpr size_t kTextBound = 1024 * 1024;

// The last lines of "seq 1 kLines" that fit the bound once joined by CR LF.
std::string OutputEnd() {
  std::string text = std::to_string(kLines);
  for (int line = kLines - 1; line > 0; --line) {
    const std::string row = std::to_string(line) + "\r\n";
    if (text.size() + row.size() > kTextBound) break;
    text.insert(0, row);
  }
  return text;
}

class LargeOutputTest : public ServerFixture {};

TEST_F(LargeOutputTest, AStepWithoutARowBoundEndsWithItsOwnCodeAndItsOutput) {
  auto server = Start();
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(Submit("lines.k5f",
                     TaskFile()
                         .Set("TASKNAME", "Lines")
                         .SetStep(1, "BUFFHEIGHT", "0")
                         .SetStep(1, "COMMAND", "seq 1 " + std::to_string(kLines) + "; exit 3")));

  EXPECT_TRUE(WaitUntil([&] { return InfoStatus("Lines", "000001") == "Complete (3)"; }))
      << InfoStatus("Lines", "000001");
  const std::string report = ReadFileBytes(RunFolder("Lines", "000001") + "Hello Report.txt");
  EXPECT_THAT(report, HasSubstr("\r\n\r\n" + OutputEnd() + "\r\n\r\nStep 1 Status:"));
  EXPECT_THAT(report, HasSubstr("Step Return Code:....................... 03\r\n"));
  EXPECT_THAT(report, Not(HasSubstr("Step runner lost")));
  Stop(*server);
  EXPECT_EQ(StepField("000001-Lines-Step1", "STEPRC"), "03");
  EXPECT_EQ(TaskField("000001-Lines", "JOBRC"), "03");
}

}  // namespace
}  // namespace k5::test
