/*
 * Writes a waiting task directly into the server's two stores, without a task file or a
 * submission. The task's key ties the parts together: each step key is built from it, each step
 * row names it as parent, and the caller gets it back. The folders come last because that call is
 * handed the key and the server's context but none of the values, which must be stored by then.
 */
#include "tests/support/waiting_task.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "core/folders/run_folders.h"
#include "core/server.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/number_text.h"

namespace k5::test {

namespace {

// A one-time schedule.
const std::string kOneTimeRepeat = "0000" + std::string(38, ' ') + "0000ED";

}  // namespace

std::string AddWaitingTask(Server& server, int32_t number, const std::string& name,
                           const std::string& priority, const std::vector<WaitingStep>& steps) {
  QueueLists& lists = server.lists();
  const std::string taskKey = TaskKey(number, name);
  // Number 7 becomes "000007", which serves both as the ID field and as the last part of the run
  // folder path.
  const std::string id = PadNumber(number, 6);
  lists.taskStore().AddRow(taskKey, name);
  // Every value is text, with numbers already padded. The step count follows the list: two steps
  // give "0002", and an empty list gives "0000" and no step rows. The user and domain appear again
  // inside the run folder path, so they have to be changed together.
  const std::vector<std::pair<std::string_view, std::string>> fields = {
      {field::kID, id},
      {field::kStatus, "Waiting"},
      {field::kClass, "A"},
      {field::kUserName, "ann"},
      {field::kDomain, "DOM"},
      {field::kJobReport, name + " Report"},
      {field::kQueuePriority, priority},
      {field::kCPU, "22"},
      {field::kSchTime, "2001-02-03 04:05:06"},
      {field::kRepeat, kOneTimeRepeat},
      {field::kAllR, "0001"},
      {field::kCurRepeat, "0"},
      {field::kSubTime, "2001-02-03 04:05:06"},
      {field::kCurStep, "0000"},
      {field::kAllSteps, PadNumber(static_cast<int64_t>(steps.size()), 4)},
      {field::kJobRC, "01"},
      {field::kMaxRC, "04"},
      {field::kRepCnt, "0"},
      {field::kRF, server.paths().QueuePath + "DOM/ann/" + name + "/" + id},
      {field::kMaxRunTime, "0"},
      {field::kPeakMem, "000000000"},
      {field::kIO, "00000000000000"},
      {field::kTCPU, "0:00:00:00:000"},
      {field::kUnits, "000000000"},
      {field::kRepCancel, "0"}};
  for (const auto& [key, value] : fields) lists.WIN(kTaskStore, taskKey, key, value);
  int32_t step = 0;
  for (const WaitingStep& entry : steps) {
    // Incrementing first numbers the steps from 1, and the key and the text share that number.
    const std::string stepKey = StepKey(taskKey, ++step);
    lists.stepStore().AddRow(stepKey, StepText(step));
    // The command and return-code window are stored exactly as the caller wrote them. kMaxRC is
    // used in both stores: the task's is fixed, the step's comes from the caller.
    const std::vector<std::pair<std::string_view, std::string>> stepFields = {
        {field::kStepStatus, "Pending"},
        {field::kExecute, "Yes"},
        {field::kMinRC, entry.minRc},
        {field::kMaxRC, entry.maxRc},
        {field::kCommand, entry.command},
        {field::kWorkDir, "%K5S%"},
        {field::kBuffWidth, "0080"},
        {field::kBuffHeight, "0300"},
        {field::kSPeakMem, "0"},
        {field::kSSMem, "0"},
        {field::kSIO, "0"},
        {field::kSTCPU, "0:00:00:00:000"},
        {field::kSUnits, "0"},
        {field::kParent, taskKey}};
    for (const auto& [key, value] : stepFields) lists.WIN(kStepStore, stepKey, key, value);
  }
  // EXPECT rather than ASSERT, which cannot be used in a function returning a value; on failure
  // the test is marked failed and still gets the key.
  EXPECT_TRUE(EnsureTaskFolders(server.reportContext(), server.paths(), taskKey));
  return taskKey;
}

}  // namespace k5::test
