/*
 * Checks the hold, resume and cancel commands on a task and who does the work in each state. For a
 * queued task the command itself adds or removes the " - Hold" suffix in the store; for a running
 * one it asks the step control and passes on its answer. A recording control and a counting view
 * show what was asked of each. The refresh counts matter as much as the results: a refused command
 * still refreshes the view, while one stopped by an error does not.
 */
#include "engine/steps/task_hold.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "tests/engine/recording_step_control.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Call = test::RecordingStepControl::Call;

// Counts what the commands ask of the window and the run folder.
class CountingViewRefresh final : public TaskViewRefresh {
 public:
  void RefreshMainView() override { ++refreshes; }
  bool WriteTaskInfoFile(const std::string& taskKey) override {
    infoFiles.push_back(taskKey);
    // Reports success each time, so a false result in these tests cannot come from the info file.
    return true;
  }

  int refreshes = 0;
  std::vector<std::string> infoFiles;
};

class TaskHoldTest : public test::QueueFixture {
 protected:
  TaskHoldTest() { AddTask(taskKey, "Backup"); }

  // Writes both fields, so a slot left by an earlier round does not make a queued task look like a
  // running one.
  void SetTask(const std::string& taskStatus, const std::string& jobIndex = "") {
    lists.WIN(kTaskStore, taskKey, field::kStatus, taskStatus);
    lists.WIN(kTaskStore, taskKey, field::kJobIndex, jobIndex);
  }
  std::string Status() const { return lists.GFL(kTaskStore, taskKey, field::kStatus); }

  test::RecordingStepControl control;
  CountingViewRefresh view;
  // Stands after control and view because members are initialised in the order they are declared.
  TaskCommandContext context{lists, control, view};
  const std::string taskKey = TaskKey(42, "Backup");
};

TEST_F(TaskHoldTest, QueuedTaskHeldTwiceCarriesOneSuffixAndResumesToItsStatus) {
  for (const std::string queued : {"Waiting", "Ready"}) {
    SCOPED_TRACE(queued);
    SetTask(queued);
    EXPECT_TRUE(SetTaskHold(context, taskKey));
    EXPECT_EQ(Status(), queued + " - Hold");
    // Holding a held task succeeds but must not add a second suffix, since one resume has to bring
    // back the plain status.
    EXPECT_TRUE(SetTaskHold(context, taskKey));
    EXPECT_EQ(Status(), queued + " - Hold");

    EXPECT_TRUE(ReleaseTaskHold(context, taskKey));
    EXPECT_EQ(Status(), queued);
  }
  EXPECT_THAT(control.calls, IsEmpty());
  // Two statuses with three commands each make six; the repeated hold counts although the status
  // stays as it was.
  EXPECT_EQ(view.refreshes, 6);
  EXPECT_EQ(view.infoFiles, std::vector<std::string>(6, taskKey));
}

TEST_F(TaskHoldTest, FinishedTaskIsNotHeld) {
  for (const std::string finished : {"Complete", "Complete - Cancelled", "Complete - Unfinished"}) {
    SCOPED_TRACE(finished);
    // The cancelled and unfinished endings are refused just as the plain "Complete" is.
    SetTask(finished);
    EXPECT_FALSE(SetTaskHold(context, taskKey));
    EXPECT_EQ(Status(), finished);
  }
  // Refused like a resume of a task that is not held: nothing changes but the refresh.
  EXPECT_EQ(view.refreshes, 3);
  EXPECT_EQ(view.infoFiles.size(), 3u);
}

TEST_F(TaskHoldTest, ResumeOfATaskThatIsNotHeldChangesNothingButTheRefresh) {
  // The running task has a slot, yet the control is not asked to resume it, because its status
  // carries no hold.
  for (const auto& [taskStatus, jobIndex] :
       std::vector<std::pair<std::string, std::string>>{{"Waiting", ""}, {"Running", "1"}}) {
    SCOPED_TRACE(taskStatus);
    SetTask(taskStatus, jobIndex);
    EXPECT_FALSE(ReleaseTaskHold(context, taskKey));
    EXPECT_EQ(Status(), taskStatus);
  }
  EXPECT_THAT(control.calls, IsEmpty());
  EXPECT_EQ(view.refreshes, 2);
  EXPECT_EQ(view.infoFiles.size(), 2u);
}

TEST_F(TaskHoldTest, RunningTaskIsHeldAndResumedThroughItsStepRunner) {
  SetTask("Running", "1");
  // The control's refusal becomes the command's result, but the view and info file are still
  // refreshed, which makes three of each for three commands.
  control.result = false;
  EXPECT_FALSE(SetTaskHold(context, taskKey)) << "the control's answer is the result";
  control.result = true;
  EXPECT_TRUE(SetTaskHold(context, taskKey));
  // The control writes the running statuses; the command leaves them alone.
  EXPECT_EQ(Status(), "Running");

  // The test writes the held status itself because the recording control left it at "Running", and
  // a resume needs the suffix to act.
  SetTask("Running - Hold", "1");
  EXPECT_TRUE(ReleaseTaskHold(context, taskKey));
  EXPECT_EQ(Status(), "Running - Hold");

  EXPECT_THAT(control.calls, ElementsAre(Call{"Pause", taskKey, 1}, Call{"Pause", taskKey, 1},
                                         Call{"Resume", taskKey, 1}));
  EXPECT_EQ(view.refreshes, 3);
  EXPECT_EQ(view.infoFiles.size(), 3u);
}

TEST_F(TaskHoldTest, UnknownTaskIsRefusedWithoutTouchingAnyInfoFile) {
  const std::string unknown = TaskKey(7, "Nothing");
  EXPECT_FALSE(SetTaskHold(context, unknown));
  EXPECT_FALSE(ReleaseTaskHold(context, unknown));
  EXPECT_THAT(control.calls, IsEmpty());
  // Both refusals refresh the main view, but without a task row no info file is asked for.
  EXPECT_EQ(view.refreshes, 2);
  EXPECT_THAT(view.infoFiles, IsEmpty());
}

TEST_F(TaskHoldTest, AnErrorStopsTheCommandWithoutRefresh) {
  // "x" is no number at all, while "300" reads as one but is not accepted as a slot. Both must
  // stop the command before the control is called.
  for (const std::string badSlot : {"x", "300"}) {
    SCOPED_TRACE(badSlot);
    SetTask("Running - Hold", badSlot);
    EXPECT_FALSE(SetTaskHold(context, taskKey));
    EXPECT_FALSE(ReleaseTaskHold(context, taskKey));
    EXPECT_EQ(Status(), "Running - Hold");
  }
  EXPECT_THAT(control.calls, IsEmpty());
  // Zero refreshes set an error apart from a refusal, which would have counted one for each
  // command.
  EXPECT_EQ(view.refreshes, 0);
  EXPECT_THAT(view.infoFiles, IsEmpty());
}

TEST_F(TaskHoldTest, CancelGoesToTheControlOnlyForAnExistingTask) {
  SetTask("Waiting");
  control.result = false;
  EXPECT_FALSE(CancelTaskIfExists(context, taskKey));
  control.result = true;
  EXPECT_TRUE(CancelTaskIfExists(context, taskKey));
  EXPECT_FALSE(CancelTaskIfExists(context, TaskKey(7, "Nothing")));

  EXPECT_THAT(control.calls, ElementsAre(Call{"Kill", taskKey}, Call{"Kill", taskKey}));
  // Each of the three calls refreshes the view, including the one for the unknown task, which
  // sends no "Kill" to the control.
  EXPECT_EQ(view.refreshes, 3);
  EXPECT_THAT(view.infoFiles, IsEmpty()) << "the cancel rewrites it itself";
}

}  // namespace
}  // namespace k5
