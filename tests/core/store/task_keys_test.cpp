/*
 * Checks how task and step keys are composed and taken apart again: a step key is built on its
 * task key, and TaskKeyOfStep has to give back the task key it was built from.
 */
#include "core/store/task_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace k5 {
namespace {

TEST(TaskKeysTest, TaskKeyPadsTheNumberToSixDigits) {
  EXPECT_EQ(TaskKey(42, "Backup"), "000042-Backup");
  EXPECT_EQ(TaskKey(999999, "Night run"), "999999-Night run");
  EXPECT_EQ(TaskKey(1, ""), "000001-");
}

TEST(TaskKeysTest, StepKeyHasThePlainNumberAndStepTextFourDigits) {
  const std::string task = TaskKey(42, "Backup");
  const std::vector<std::tuple<int32_t, std::string, std::string>> cases = {
      {3, "000042-Backup-Step3", "Step 0003"},
      {10, "000042-Backup-Step10", "Step 0010"},
      {1234, "000042-Backup-Step1234", "Step 1234"},
  };
  for (const auto& [step, key, text] : cases) {
    EXPECT_EQ(StepKey(task, step), key);
    EXPECT_EQ(StepText(step), text);
    EXPECT_EQ(TaskKeyOfStep(key), task);
  }
}

// The task name itself ends in "-Step9", so the cut must come at the last mark:
// 000007-Copy-Step-Step9-Step12 loses just "-Step12".
TEST(TaskKeysTest, TheTaskOfAStepWhoseTaskNameHoldsTheStepMark) {
  EXPECT_EQ(TaskKeyOfStep(StepKey("000007-Copy-Step-Step9", 12)), "000007-Copy-Step-Step9");
}

}  // namespace
}  // namespace k5
