/*
 * Tests the runner's building blocks in-process, without starting the runner: the priority table,
 * the step's environment, folder resolution, stat line parsing and usage totals. Each test feeds
 * literal input to plain functions; only the usage test carries a result from one call into the
 * next.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runner/nice_priority.h"
#include "runner/process_tree.h"
#include "runner/process_tree_usage.h"
#include "runner/step_environment.h"
#include "runner/step_folders.h"

namespace k5::runner {
namespace {

TEST(NicePriority, FollowsTheFixedTable) {
  // Codes outside the table, here 60 and -1, give nice 0, the same as code 22.
  const std::vector<std::pair<int32_t, int>> table = {
      {22, 0},  {20, 2},   {24, -2},  {2, 15},   {0, 17}, {12, 8}, {5, 12},
      {32, -5}, {42, -10}, {52, -15}, {59, -20}, {9, 8},  {60, 0}, {-1, 0}};
  for (const auto& [code, nice] : table) {
    EXPECT_EQ(NiceForCpuPriority(code), nice) << "code " << code;
  }
}

TEST(StepEnvironment, AppliesTheLinesOverTheBase) {
  const char* base[] = {"PATH=/bin", "HOME=/home/j", nullptr};
  const std::vector<std::string> environment =
      ApplyEnviron(base, "HOME=/tmp\r\nNEW=a=b\nno setting\r\n=x\r\n\r\nEMPTY=\r\nNEW=c");
  EXPECT_EQ(environment, (std::vector<std::string>{"PATH=/bin", "HOME=/tmp", "NEW=c", "EMPTY="}));
}

TEST(StepFolders, TheMarkerAndNothingMeanTheRunFolder) {
  // The run folder is the output file's path without its last part.
  EXPECT_EQ(WorkFolderFor("", "/q/D/u/T/000001/Step1.txt"), "/q/D/u/T/000001");
  EXPECT_EQ(WorkFolderFor("%K5S%", "/q/D/u/T/000001/Step1.txt"), "/q/D/u/T/000001");
  EXPECT_EQ(WorkFolderFor("/srv/work", "/q/D/u/T/000001/Step1.txt"), "/srv/work");
  EXPECT_EQ(PathInFolder("rc.txt", "/srv/work"), "/srv/work/rc.txt");
  EXPECT_EQ(PathInFolder("/abs/rc.txt", "/srv/work"), "/abs/rc.txt");
  EXPECT_EQ(PathInFolder("", "/srv/work"), "");
}

TEST(ProcessTree, ReadsAStatLineWhoseNameHoldsParentheses) {
  // The name runs from the first '(' to the last ')', so the inner pair stays in it. Splitting at
  // the first ')' would shift every later field.
  const std::optional<ProcessSample> sample = ParseStatLine(
      "123 (a) (b) S 1 120 110 0 -1 4194560 11 12 13 14 50 60 7 8 20 5 1 0 99 1000 3\n");
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->pid, 123);
  EXPECT_EQ(sample->name, "a) (b");
  EXPECT_EQ(sample->state, 'S');
  EXPECT_EQ(sample->parent, 1);
  EXPECT_EQ(sample->group, 120);
  EXPECT_EQ(sample->session, 110);
  EXPECT_EQ(sample->userTicks, 50u);
  EXPECT_EQ(sample->kernelTicks, 60u);
  EXPECT_EQ(sample->childUserTicks, 7u);
  EXPECT_EQ(sample->childKernelTicks, 8u);
  EXPECT_EQ(sample->nice, 5);
  EXPECT_FALSE(ParseStatLine("123 (cut"));
}

// Times are in 100 ns units, so a tick at 100 per second is 100'000 of them.
TEST(TreeUsage, AddsTheLiveTreeToWhatWasReapedAndNeverFalls) {
  ProcessSample shell;
  shell.userTicks = 100;  // 1 s at 100 ticks a second
  shell.kernelTicks = 10;
  shell.childUserTicks = 50;
  shell.residentKB = 300;
  shell.peakResidentKB = 400;
  shell.ioCount = 7;
  ProcessSample child;
  child.kernelTicks = 20;
  child.residentKB = 200;
  child.peakResidentKB = 250;
  child.ioCount = 3;
  TreeUsage reaped;
  reaped.userTime = 5'000'000;
  reaped.kernelTime = 1'000'000;
  reaped.peakKB = 450;
  reaped.ioCount = 10;

  const TreeUsage first = FoldUsage(TreeUsage{}, {shell, child}, reaped, 100);
  // The shell's 100 own and 50 child ticks make 1.5 s, added to the 0.5 s already reaped.
  EXPECT_EQ(first.userTime, 5'000'000u + 15'000'000u);
  EXPECT_EQ(first.kernelTime, 1'000'000u + 3'000'000u);
  // 300 + 200 KB resident at the same sample, above the reaped peak of 450.
  EXPECT_EQ(first.peakKB, 500);  // both at once, more than any one process
  EXPECT_EQ(first.ioCount, 20u);

  // The child has gone unseen (not reaped by the runner): nothing falls.
  const TreeUsage second = FoldUsage(first, {shell}, reaped, 100);
  EXPECT_EQ(second.userTime, first.userTime);
  EXPECT_EQ(second.kernelTime, first.kernelTime);
  EXPECT_EQ(second.peakKB, first.peakKB);
  EXPECT_EQ(second.ioCount, first.ioCount);

  // A reaped process that was larger than the tree ever was at one sample.
  reaped.peakKB = 900;
  // With no live process left, the reaped peak still counts and beats the earlier 500.
  EXPECT_EQ(FoldUsage(second, {}, reaped, 100).peakKB, 900);
}

}  // namespace
}  // namespace k5::runner
