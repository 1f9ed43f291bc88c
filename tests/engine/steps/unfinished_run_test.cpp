/*
 * Checks CloseUnfinishedRun, which ends a run that the store still shows as active in a slot. It
 * sets the task to "Complete - Unfinished", stamps the end, clears the slot field and cancels the
 * current step. The fixture builds such a task with its run folder and three steps in different
 * states. If the current step cannot be found, the error is logged and the task is closed all the
 * same, because a run that kept its slot field would share the slot with the next one.
 */
#include "engine/steps/unfinished_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dates/date_texts.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

using ::testing::HasSubstr;

// Task 42 Backup as the last end of the server left it: in slot 1 at step 2 of 3, step 1
// complete.
class UnfinishedRunTest : public test::QueueFixture {
 protected:
  UnfinishedRunTest() {
    // Closing the run writes the info file into this folder, so it has to be there first.
    std::filesystem::create_directories(runFolder);
    AddTask(taskKey, "Backup",
            {{field::kID, "000042"},
             {field::kStatus, "Running"},
             {field::kJobIndex, "1"},
             {field::kJobReport, "Report"},
             {field::kRF, runFolder},
             {field::kSchTime, "2026-03-05 08:00:00"},
             {field::kAllR, "0001"},
             {field::kCurRepeat, "0"},
             {field::kCurStep, "0002"},
             {field::kAllSteps, "0003"},
             {field::kJobRC, "01"},
             {field::kMaxRC, "04"},
             {field::kPeakMem, "000000000"},
             {field::kIO, "00000000000000"},
             {field::kTCPU, "0:00:00:00:000"},
             {field::kUnits, "000000000"}});
    // Three different states show which steps the closing touches: the one named by kCurStep, here
    // 2, and neither its finished nor its pending neighbour.
    for (const auto& [step, status] : std::vector<std::pair<int32_t, std::string>>{
             {1, "Complete"}, {2, "Running"}, {3, "Pending"}}) {
      AddStep(taskKey, step, {{field::kStepStatus, status}});
    }
  }

  std::string Task(std::string_view field) const { return lists.GFL(kTaskStore, taskKey, field); }
  std::string Step(int32_t step) const {
    return lists.GFL(kStepStore, StepKey(taskKey, step), field::kStepStatus);
  }

  const std::string taskKey = TaskKey(42, "Backup");
  const std::string runFolder = paths.QueuePath + "DOM/ann/Backup/000042";
};

// Nothing of the run may point at the slot, which the next run takes.
TEST_F(UnfinishedRunTest, TheRunLetsGoOfItsSlotAndItsStepEnds) {
  // Held and cancelling runs occupy a slot as well, so they must end the same way as a plainly
  // running one.
  for (const std::string status : {"Running", "Running - Hold", "Running - Cancelling"}) {
    SCOPED_TRACE(status);
    // Puts back the three fields the previous round changed: task status, slot and the status of
    // step 2.
    lists.WIN(kTaskStore, taskKey, field::kStatus, status);
    lists.WIN(kTaskStore, taskKey, field::kJobIndex, "1");
    lists.WIN(kStepStore, StepKey(taskKey, 2), field::kStepStatus, "Running");

    CloseUnfinishedRun(lists, context, taskKey);

    EXPECT_EQ(Task(field::kStatus), "Complete - Unfinished");
    EXPECT_EQ(Task(field::kEnd), FormatTimestamp(clock.now));
    EXPECT_EQ(Task(field::kJobIndex), "");
    EXPECT_EQ(Step(1), "Complete");
    EXPECT_EQ(Step(2), "Complete - Cancelled");
    // A step that had not begun stays "Pending"; it is not marked as cancelled along with the
    // current one.
    EXPECT_EQ(Step(3), "Pending");
    // Written after the other fields, so it shows the run ended.
    EXPECT_THAT(test::ReadFileBytes(runFolder + "/Info.v4i"),
                HasSubstr("Task Status.........: Complete - Unfinished\r\n"));
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(UnfinishedRunTest, AStepThatCannotBeFoundIsLoggedAndTheRunStillEnds) {
  // "two" cannot be read as a step number, so no step key can be built from it.
  lists.WIN(kTaskStore, taskKey, field::kCurStep, "two");

  CloseUnfinishedRun(lists, context, taskKey);

  EXPECT_EQ(Task(field::kStatus), "Complete - Unfinished");
  EXPECT_EQ(Task(field::kJobIndex), "");
  // The step keeps its old status because it could not be found, but that failure must not keep
  // the task from giving up its slot.
  EXPECT_EQ(Step(2), "Running");
  EXPECT_THAT(LogText(), HasSubstr("Error occurred while closing the unfinished run (" + taskKey +
                                   ")!\nType mismatch"));
}

}  // namespace
}  // namespace k5
