/*
 * Runs RequeueTask against a queue holding one finished task and compares the stores, run folder,
 * counter, console and log before and after. The fixture builds that task, its three step rows and
 * its run folder, and each test changes one condition before the call. Success is judged by
 * whole-row comparison, so a field that changes unexpectedly fails the test as surely as one that
 * is not reset. Two parameterised groups cover number choice after the wrap and refusals that must
 * leave no trace. Baseline snapshots have to be taken after the arranging and before the call.
 */
#include "core/database/requeue_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/console_view.h"
#include "core/database/task_counter.h"
#include "core/store/queue_lists.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "tests/support/file_text.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Row key -> the row text followed by every cell, in column order.
using Rows = std::map<std::string, std::vector<std::string>>;

// Copies the store into plain values, so later changes to the store cannot alter the baseline.
// Rows are numbered from 1. The row text goes to index 0 and cell n to index n, which is why the
// cell loop stops one short of ColumnCount. Keying by row key makes the comparison independent of
// row order.
Rows Snapshot(const Store& store) {
  Rows rows;
  for (int position = 1; position <= store.RowCount(); ++position) {
    const StoreRow& row = store.RowAt(position);
    std::vector<std::string> values{row.Text()};
    for (int cell = 1; cell < store.ColumnCount(); ++cell) values.push_back(row.Cell(cell));
    rows.emplace(row.Key(), std::move(values));
  }
  return rows;
}

// The old row's values with the named fields replaced.
std::vector<std::string> WithFields(const Store& store, std::vector<std::string> values,
                                    const test::QueueFixture::Fields& fields) {
  // ColumnPosition counts from 1 with the row text as column 1, so position 5 is index 4 of a
  // snapshot row. The use of at() turns a position outside the row into an exception instead of a
  // write past the end.
  for (const auto& [key, value] : fields) {
    values.at(static_cast<size_t>(store.ColumnPosition(key) - 1)) = value;
  }
  return values;
}

// Not text: NUL, a lone CR, CRLF and bytes above 127 must come through as they are.
const std::string kOriginalBytes = std::string("<TASK>\r\n\0\xff\xfe\r", 13) + "end\n";

// Task 17 of Backup (DOM/ann), finished after three steps with an aged priority in class C,
// its run folder holding the original task file; the counter stands at 41.
class RequeueTaskTest : public test::QueueFixture {
 protected:
  // The starting values differ from the expected reset values, so a reset that does not happen
  // shows up. The aged priority is 000950 while class C, index 2, is set to 250, so the new row
  // must read 000250. The counter at 41 is deliberately not next to task number 17: the new number
  // has to be 42, from the counter, and not 18.
  RequeueTaskTest() {
    classes.Class(2).ClassQueuePriority = 250;
    counter.SetLastJobNumber(41);
    AddTask(oldKey, "Backup",
            {
                {field::kID, "000017"},
                {field::kStatus, "Complete"},
                {field::kClass, "C"},
                {field::kUserName, "ann"},
                {field::kPassword, "414243"},
                {field::kDomain, "DOM"},
                {field::kServer, "HOST"},
                {field::kJobReport, "Report"},
                {field::kDependency, "$Nightly"},
                {field::kQueuePriority, "000950"},
                {field::kCPU, "22"},
                {field::kSchTime, "2026-03-05 08:00:00"},
                {field::kRepeat, "D0001"},
                {field::kAllR, "0001"},
                {field::kCurRepeat, "0"},
                {field::kSubTime, "2026-03-04 17:30:00"},
                {field::kCurStep, "0003"},
                {field::kAllSteps, "0003"},
                {field::kJobRC, "04"},
                {field::kMaxRC, "08"},
                {field::kNIzv, "True"},
                {field::kRF, oldRunFolder},
                {field::kPeakMem, "000004096"},
                {field::kIO, "00000000123456"},
                {field::kTCPU, "0:00:01:02:345"},
                {field::kUnits, "000000077"},
                {field::kRepCancel, "1"},
                {field::kStart, "2026-03-05 08:00:01"},
                {field::kEnd, "2026-03-05 08:01:03"},
            });
    // The three rows match the 0003 in the task's step count. Command and environment carry the
    // step number, so copying a step under the wrong number would be noticed, and each usage
    // figure is non-zero so that its reset can be seen.
    for (int32_t step = 1; step <= 3; ++step) {
      AddStep(oldKey, step,
              {
                  {field::kStepStatus, "Complete"},
                  {field::kExecute, "Yes"},
                  {field::kStepRC, "04"},
                  {field::kSPeakMem, "000004096"},
                  {field::kSSMem, "000002048"},
                  {field::kSIO, "00000000041152"},
                  {field::kSTCPU, "0:00:00:20:115"},
                  {field::kSUnits, "000000025"},
                  {field::kMinRC, "00"},
                  {field::kMaxRC, "08"},
                  {field::kCommand, "backup --part " + std::to_string(step)},
                  {field::kWorkDir, "/srv"},
                  {field::kEnviron, "LEVEL=" + std::to_string(step)},
                  {field::kParent, oldKey},
              });
    }
    // These bytes are the source of the copy that the tests look for in the new run folder; one
    // test removes the file again to make the copying fail.
    fs::create_directories(oldRunFolder);
    test::WriteFileBytes(oldRunFolder + "/Original Task File.k5f", kOriginalBytes);
  }

  std::string RunFolder(const std::string& id) const { return nameFolder + "/" + id; }
  // Builds the whole expected log entry: the fixed sentence with the key, then the description on
  // the next line. The key is the one passed to RequeueTask, not the key of the new run.
  std::string RequeueLog(const std::string& key, const std::string& description) const {
    return LogEntry("Error occurred while re-queuing the task! (" + key + ")\n" + description);
  }

  // Members are initialised in the order they are declared, and before the constructor body uses
  // them. nameFolder must precede oldRunFolder, and counter must precede requeue, because each
  // later one is built from the earlier.
  const std::string oldKey = TaskKey(17, "Backup");
  const std::string nameFolder = home.root() + "/queue/DOM/ann/Backup";
  const std::string oldRunFolder = nameFolder + "/000017";
  TaskCounter counter;
  RequeueContext requeue{lists, paths, counter, context, console};
};

// Covers the plain success path. Expected rows are derived from the snapshots of the finished run,
// with the reset fields listed by hand, so fields left out of the list are checked to be carried
// over unchanged.
TEST_F(RequeueTaskTest, TheNextRunIsTheFinishedOneResetUnderTheNextNumber) {
  const Rows tasksBefore = Snapshot(lists.taskStore());
  const Rows stepsBefore = Snapshot(lists.stepStore());
  ASSERT_TRUE(RequeueTask(requeue, oldKey));

  const std::string newKey = "000042-Backup";
  const std::string newRunFolder = RunFolder("000042");
  Rows tasks = Snapshot(lists.taskStore());
  // Stops here with a readable failure if the row is absent; otherwise at() below would throw.
  ASSERT_TRUE(tasks.contains(newKey));
  // Every field not reset keeps the finished run's value.
  EXPECT_EQ(tasks.at(newKey), WithFields(lists.taskStore(), tasksBefore.at(oldKey),
                                         {
                                             {field::kID, "000042"},
                                             {field::kStatus, "Waiting"},
                                             {field::kQueuePriority, "000250"},
                                             {field::kAllR, "0002"},
                                             {field::kCurStep, "0000"},
                                             {field::kJobRC, "01"},
                                             {field::kRF, newRunFolder},
                                             {field::kPeakMem, "000000000"},
                                             {field::kIO, "00000000000000"},
                                             {field::kTCPU, "0:00:00:00:000"},
                                             {field::kUnits, "000000000"},
                                             {field::kStart, ""},
                                             {field::kEnd, ""},
                                         }));
  // With the new row taken out, the rest must equal the earlier snapshot. That proves in one
  // comparison that the finished task's row is untouched and that no further row was added.
  tasks.erase(newKey);
  EXPECT_EQ(tasks, tasksBefore);

  Rows steps = Snapshot(lists.stepStore());
  // Each new step is compared with the old step of the same number and then removed, so that after
  // the loop only the rows that existed before should remain.
  for (int32_t step = 1; step <= 3; ++step) {
    const std::string stepKey = StepKey(newKey, step);
    ASSERT_TRUE(steps.contains(stepKey)) << stepKey;
    // The command and the other step fields stay; the usage and outcome start over.
    EXPECT_EQ(steps.at(stepKey),
              WithFields(lists.stepStore(), stepsBefore.at(StepKey(oldKey, step)),
                         {
                             {field::kParent, newKey},
                             {field::kStepStatus, "Pending"},
                             {field::kStepRC, "00"},
                             {field::kSTCPU, "0:00:00:00:000"},
                             {field::kSIO, "00000000000000"},
                             {field::kSPeakMem, "000000000"},
                             {field::kSUnits, "000000000"},
                             {field::kSSMem, "000000000"},
                         }))
        << stepKey;
    steps.erase(stepKey);
  }
  EXPECT_EQ(steps, stepsBefore);

  // One number was used up, from 41 to 42, and the tree was loaded once for the whole requeue, not
  // once for each row added.
  EXPECT_EQ(counter.LastJobNumber(), 42);
  EXPECT_EQ(console.treeLoads, 1);
  EXPECT_EQ(test::ReadFileBytes(newRunFolder + "/ACTIVE.ACT"), "Active Task\r\n");
  EXPECT_TRUE(fs::exists(newRunFolder + "/Report.txt"));
  EXPECT_THAT(test::ReadFileBytes(newRunFolder + "/Info.v4i"),
              HasSubstr("Task ID.............: 000042\r\n"));
  const std::string copy = newRunFolder + "/Original Task File.k5f";
  EXPECT_EQ(test::ReadFileBytes(copy), kOriginalBytes);
  // The comparison is for equality, so the copy must have exactly owner read and write; a single
  // group or other bit left over from the source or the umask fails it.
  EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_THAT(LogText(), IsEmpty());
}

// A failed copy of the original file does not undo the requeue. The call still returns true, the
// task and step rows stay, the counter keeps 42 and the active marker is written; the log entry is
// the sign that the file is absent.
TEST_F(RequeueTaskTest, AMissingOriginalTaskFileIsLoggedAndTheRunStaysQueued) {
  fs::remove(oldRunFolder + "/Original Task File.k5f");
  ASSERT_TRUE(RequeueTask(requeue, oldKey));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, "000042-Backup"));
  EXPECT_TRUE(lists.ListItemExists(kStepStore, "000042-Backup-Step3"));
  EXPECT_EQ(counter.LastJobNumber(), 42);
  EXPECT_TRUE(fs::exists(RunFolder("000042") + "/ACTIVE.ACT"));
  EXPECT_FALSE(fs::exists(RunFolder("000042") + "/Original Task File.k5f"));
  // Text before the first rule is cut off, and everything from there on must be this one entry.
  // Without a rule in the log, find gives npos and substr throws, which also fails the test.
  EXPECT_EQ(LogText().substr(LogText().find(kLogRule)),
            RequeueLog(oldKey,
                       "The file \"" + oldRunFolder + "/Original Task File.k5f\" cannot be read."));
}

// Plants a link where the copy will go once the rows are in, before the folders are made.
class PlantingConsoleView final : public ConsoleView {
 public:
  explicit PlantingConsoleView(std::function<void()> plant) : plant_(std::move(plant)) {}
  void ShowMessage(std::string_view, MessageIcon, std::string_view) override {}
  void ShowNotice(std::string_view, MessageIcon) override {}
  bool AskYesNo(std::string_view, MessageIcon, std::string_view, bool defaultYes) override {
    return defaultYes;
  }
  void BuildVisibleTaskColumns() override {}
  void BuildVisibleStepColumns() override {}
  bool HasTreeNode(std::string_view) const override { return false; }
  // The requeue calls this between adding the rows and making the folders, which gives the test a
  // hook at that moment. It must run once: a second call would throw, because the link would
  // already exist.
  void LoadTree() override { plant_(); }
  void RefreshMainView() override {}
  void SaveColumnWidths() override {}

 private:
  std::function<void()> plant_;
};

// Writing through the planted link would change the outside file, so the copy has to take the
// link's place instead. The plant also creates the run folder early, so the requeue must accept a
// folder that is already there.
TEST_F(RequeueTaskTest, TheCopyReplacesALinkAtItsPlaceAndLeavesItsTargetAlone) {
  const std::string outside = home.root() + "/outside.txt";
  test::WriteFileBytes(outside, "not the server's");
  const std::string copy = RunFolder("000042") + "/Original Task File.k5f";
  // The lambda holds references to outside and copy, so both must outlive the console view; they
  // are declared before it for that.
  PlantingConsoleView planting([&] {
    fs::create_directories(RunFolder("000042"));
    fs::create_symlink(outside, copy);
  });
  const RequeueContext plantedContext{lists, paths, counter, context, planting};
  ASSERT_TRUE(RequeueTask(plantedContext, oldKey));
  EXPECT_EQ(test::ReadFileBytes(outside), "not the server's");
  // symlink_status looks at the entry itself. Plain status would follow a remaining link to the
  // outside file and report a regular file either way.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
  EXPECT_EQ(test::ReadFileBytes(copy), kOriginalBytes);
  EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

struct WrapCase {
  const char* name;
  std::vector<int32_t> queuedNumbers;   // tasks of the same name still in the store
  std::vector<std::string> runFolders;  // run folders of the same name still on disk
  int32_t expected;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name rather
// than the raw bytes of the struct.
void PrintTo(const WrapCase& wrapCase, std::ostream* out) { *out << wrapCase.name; }

class RequeueTaskWrapTest : public RequeueTaskTest,
                            public ::testing::WithParamInterface<WrapCase> {};

// Starting from the highest number forces the wrap to 1, and the numbers in use are then passed
// over. A number can be blocked by a task row or by a run folder alone, so both are arranged
// separately before the call.
TEST_P(RequeueTaskWrapTest, AfterTheLastNumberTheCounterStartsOverPastNumbersInUse) {
  counter.SetLastJobNumber(TaskCounter::kHighestTaskNumber);
  for (const int32_t number : GetParam().queuedNumbers) {
    AddTask(TaskKey(number, "Backup"), "Backup");
  }
  for (const std::string& id : GetParam().runFolders) fs::create_directories(RunFolder(id));

  ASSERT_TRUE(RequeueTask(requeue, oldKey));
  const std::string newKey = TaskKey(GetParam().expected, "Backup");
  ASSERT_TRUE(lists.ListItemExists(kTaskStore, newKey));
  const std::string id = lists.GFL(kTaskStore, newKey, field::kID);
  // The ID field, the first six characters of the key and the run folder name must all carry the
  // same number. If they drifted apart, the row would point to another run's folder.
  EXPECT_EQ(id, newKey.substr(0, 6));
  EXPECT_EQ(lists.GFL(kTaskStore, newKey, field::kRF), RunFolder(id));
  EXPECT_EQ(counter.LastJobNumber(), GetParam().expected);
}

// In the last case the search tries 1, which a queued row holds, then 2, which has a folder on
// disk, and settles on 3. The counter must then read 3, not 1.
INSTANTIATE_TEST_SUITE_P(Numbers, RequeueTaskWrapTest,
                         ::testing::Values(WrapCase{"NothingInTheWay", {}, {}, 1},
                                           WrapCase{"OneStillQueued", {1}, {}, 2},
                                           WrapCase{"OneFolderNotYetPruned", {}, {"000001"}, 2},
                                           WrapCase{"QueuedThenFolder", {1}, {"000002"}, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

// The description is the second line of the expected log entry, and the key returned by arrange is
// the one handed to RequeueTask.
struct FailureCase {
  const char* name;
  // Spoils the queue; gives the key to re-run.
  std::function<std::string(QueueLists&, const std::string& oldKey)> arrange;
  std::string description;
};
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class RequeueTaskFailureTest : public RequeueTaskTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RequeueTaskFailureTest, NothingIsAddedAndTheCounterStays) {
  // Arranging comes before the snapshots, so the spoiled state is the baseline and only changes
  // made by the requeue count as differences.
  const std::string key = GetParam().arrange(lists, oldKey);
  const Rows tasksBefore = Snapshot(lists.taskStore());
  const Rows stepsBefore = Snapshot(lists.stepStore());
  EXPECT_FALSE(RequeueTask(requeue, key));
  EXPECT_EQ(Snapshot(lists.taskStore()), tasksBefore);
  EXPECT_EQ(Snapshot(lists.stepStore()), stepsBefore);
  // The counter must still read 41 even when the failure comes after number 42 was chosen;
  // otherwise a refused requeue would use up a number.
  EXPECT_EQ(counter.LastJobNumber(), 41);
  EXPECT_EQ(console.treeLoads, 0);
  EXPECT_FALSE(fs::exists(RunFolder("000042")));
  EXPECT_THAT(LogText(), HasSubstr(RequeueLog(key, GetParam().description)));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RequeueTaskFailureTest,
    ::testing::Values(
        FailureCase{"AMissingStepRow",
                    [](QueueLists& lists, const std::string& oldKey) {
                      // The task row still announces three steps, so the gap at step 2 is met
                      // while the steps are being copied.
                      lists.stepStore().RemoveRow(StepKey(oldKey, 2));
                      return oldKey;
                    },
                    "Element not found"},
        FailureCase{"AnUnknownTask",
                    [](QueueLists&, const std::string&) { return std::string("000099-Gone"); },
                    "Element not found"},
        FailureCase{"ARefusedTaskName",
                    [](QueueLists& lists, const std::string&) {
                      // A slash in the name would add a folder level to the run folder path. The
                      // row gets a domain, a user and a matching step, which leaves the name as
                      // the reason for the refusal.
                      const std::string key = TaskKey(18, "a/b");
                      lists.taskStore().AddRow(key, "a/b");
                      lists.WIN(kTaskStore, key, field::kDomain, "DOM");
                      lists.WIN(kTaskStore, key, field::kUserName, "ann");
                      lists.WIN(kTaskStore, key, field::kAllSteps, "0001");
                      lists.WIN(kTaskStore, key, field::kAllR, "0001");
                      lists.stepStore().AddRow(StepKey(key, 1), StepText(1));
                      return key;
                    },
                    "The task name \"a/b\" cannot be part of a path."},
        FailureCase{"ARefusedUserName",
                    [](QueueLists& lists, const std::string& oldKey) {
                      // As a path part, two dots would lead out of the domain's folder to its
                      // parent.
                      lists.WIN(kTaskStore, oldKey, field::kUserName, "..");
                      return oldKey;
                    },
                    "The user name \"..\" cannot be part of a path."},
        // The task row and the first steps enter before the clash and must leave again.
        FailureCase{"AStepRowLeftUnderTheNewKey",
                    [](QueueLists& lists, const std::string& oldKey) {
                      // A leftover step row does not make 42 count as in use, since there is
                      // neither a task row nor a run folder for it. The number is therefore taken,
                      // and the clash appears at the third step.
                      lists.stepStore().AddRow(StepKey(TaskKey(42, "Backup"), 3), StepText(3));
                      return oldKey;
                    },
                    "Key is not unique in collection"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace k5
