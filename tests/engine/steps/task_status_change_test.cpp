/*
 * Checks that ChangeTaskStatus writes a new status together with what belongs to it: a start stamp
 * on entering "Running", an end stamp on completion, and a fresh info file. The fixture creates
 * the run folder and gives the task old stamps, so that each write shows. The caller passes both
 * the old and the new status, and the two arguments, not the stored value, decide whether there is
 * a change. An unknown task ends in a log entry and false, not in an exception.
 */
#include "engine/steps/task_status_change.h"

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

// A task of one step, its run folder made, with the stamps of an earlier run.
class TaskStatusChangeTest : public test::QueueFixture {
 protected:
  TaskStatusChangeTest() {
    // The info file is written into this folder, so the folder must exist before a status changes.
    // The store row points to it through kRF.
    std::filesystem::create_directories(runFolder);
    AddTask(taskKey, "Backup",
            {{field::kID, "000042"},
             {field::kStatus, "Ready"},
             {field::kJobReport, "Report"},
             {field::kRF, runFolder},
             {field::kSchTime, "2026-03-05 08:00:00"},
             {field::kAllR, "0001"},
             {field::kCurRepeat, "0"},
             {field::kCurStep, "0001"},
             {field::kAllSteps, "0001"},
             {field::kJobRC, "01"},
             {field::kMaxRC, "04"},
             {field::kPeakMem, "000000000"},
             {field::kIO, "00000000000000"},
             {field::kTCPU, "0:00:00:00:000"},
             {field::kUnits, "000000000"},
             {field::kStart, earlier},
             {field::kEnd, earlier}});
    // A running task's info file adds the running step's usage.
    AddStep(taskKey, 1,
            {{field::kSTCPU, "0:00:00:00:000"}, {field::kSIO, "0"}, {field::kSUnits, "0"}});
  }

  std::string Task(std::string_view field) const { return lists.GFL(kTaskStore, taskKey, field); }
  std::string InfoFile() const { return test::ReadFileBytes(runFolder + "/Info.v4i"); }

  // Has to differ from the test clock's time, or a missing or unwanted stamp would go unnoticed.
  const std::string earlier = "2026-03-01 10:00:00";
  const std::string taskKey = TaskKey(42, "Backup");
  const std::string runFolder = paths.QueuePath + "DOM/ann/Backup/000042";
};

TEST_F(TaskStatusChangeTest, StampsAndInfoFileFollowTheNewStatus) {
  struct Case {
    std::string oldStatus;
    std::string newStatus;
    bool startStamped;
    bool endStamped;
    std::string infoStatus;  // "" when the info file is not rewritten
  };
  // Only the plain "Complete" shows the return code in the info file: JobRC "01" gives "Complete
  // (1)", while the cancelled and unfinished endings stand alone. The change to "Removed" sets
  // neither stamp and writes no info file.
  const std::vector<Case> cases = {
      {"Waiting", "Ready", false, false, "Ready"},
      {"Ready", "Running", true, false, "Running"},
      {"Running", "Complete", false, true, "Complete (1)"},
      {"Running - Cancelling", "Complete - Cancelled", false, true, "Complete - Cancelled"},
      {"Running", "Complete - Unfinished", false, true, "Complete - Unfinished"},
      {"Ready", "Waiting", false, false, "Waiting"},
      {"Complete", "Removed", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldStatus + " -> " + c.newStatus);
    // Each round starts from the same state. Without the reset a stamp from an earlier case would
    // pass for one set now, and the deleted info file can exist afterwards only if this call wrote
    // it.
    lists.WIN(kTaskStore, taskKey, field::kStatus, c.oldStatus);
    lists.WIN(kTaskStore, taskKey, field::kStart, earlier);
    lists.WIN(kTaskStore, taskKey, field::kEnd, earlier);
    std::filesystem::remove(runFolder + "/Info.v4i");

    EXPECT_TRUE(ChangeTaskStatus(lists, context, taskKey, c.oldStatus, c.newStatus));

    const std::string now = FormatTimestamp(clock.now);
    EXPECT_EQ(Task(field::kStatus), c.newStatus);
    // A stamp that is not due must keep its old value, so completing a run leaves its start time
    // alone.
    EXPECT_EQ(Task(field::kStart), c.startStamped ? now : earlier);
    EXPECT_EQ(Task(field::kEnd), c.endStamped ? now : earlier);
    if (c.infoStatus.empty()) {
      EXPECT_FALSE(std::filesystem::exists(runFolder + "/Info.v4i"));
    } else {
      // The line break belongs to the match: "Complete" followed by it would not be found in
      // "Complete (1)".
      EXPECT_THAT(InfoFile(), HasSubstr("Task Status.........: " + c.infoStatus + "\r\n"));
    }
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(TaskStatusChangeTest, EqualStatusesWriteNothing) {
  // The stored status differs, so a write would show.
  lists.WIN(kTaskStore, taskKey, field::kStatus, "Waiting");

  // Equal arguments count as success although the store holds "Waiting", which shows that the
  // stored status is not compared.
  EXPECT_TRUE(ChangeTaskStatus(lists, context, taskKey, "Running", "Running"));

  EXPECT_EQ(Task(field::kStatus), "Waiting");
  EXPECT_EQ(Task(field::kStart), earlier);
  EXPECT_FALSE(std::filesystem::exists(runFolder + "/Info.v4i"));
}

TEST_F(TaskStatusChangeTest, UnknownTaskIsLoggedAndFalse) {
  EXPECT_FALSE(ChangeTaskStatus(lists, context, TaskKey(7, "Nothing"), "Ready", "Running"));

  // The entry names the task by its key, with the number filled up to six digits, and gives the
  // cause on a second line.
  EXPECT_THAT(LogText(), HasSubstr(LogEntry("Error occurred while changing task's "
                                            "status(000007-Nothing)!\nElement not found")));
}

}  // namespace
}  // namespace k5
