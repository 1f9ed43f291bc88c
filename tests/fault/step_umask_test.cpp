// The server keeps its queue private with umask 077; the steps it runs get the umask it was
// started with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/server_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

using ::testing::HasSubstr;

class StepUmaskTest : public ServerFixture {};

TEST_F(StepUmaskTest, StepsGetTheUmaskTheServerWasStartedWith) {
  const mode_t own = ::umask(027);
  auto server = Start();
  ::umask(own);
  ASSERT_TRUE(WaitUntilServing(*server)) << server->Output();
  ASSERT_TRUE(
      Submit("mask.k5f",
             TaskFile().Set("TASKNAME", "Mask").SetStep(1, "COMMAND", "umask; : > made; exit 1")));

  EXPECT_TRUE(WaitUntil([&] { return InfoStatus("Mask", "000001") == "Complete (1)"; }))
      << InfoStatus("Mask", "000001");
  const std::string run = RunFolder("Mask", "000001");
  EXPECT_THAT(ReadFileBytes(run + "Hello Report.txt"), HasSubstr("\r\n0027\r\n"));
  struct stat made {};
  ASSERT_EQ(::stat((run + "made").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0640u);
  // What the server and its runner write stays the owner's alone.
  struct stat output {};
  ASSERT_EQ(::stat((run + "Step1.txt").c_str(), &output), 0);
  EXPECT_EQ(output.st_mode & 0777, 0600u);
  Stop(*server);
}

}  // namespace
}  // namespace k5::test
