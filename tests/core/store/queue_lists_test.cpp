/*
 * Exercises QueueLists, which picks one of four tables by list number and reads or writes fields
 * by row key. An unknown list number is quietly passed over, whereas a missing row or field in a
 * known store raises an AppError. The fixture creates the columns of both stores first, because a
 * field can be reached only through its column.
 */
#include "core/store/queue_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/store/store_fields.h"
#include "core/store/store_schema.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "tests/support/fake_console_view.h"
#include "tests/support/memory_settings_store.h"

namespace k5 {
namespace {

using ::testing::Eq;
using ::testing::Property;
using ::testing::Throws;

// Both stores with their schema, one task and its first step.
class QueueListsTest : public ::testing::Test {
 protected:
  QueueListsTest() {
    CreateListColumns(lists, settings, view);
    lists.taskStore().AddRow(taskKey, "Backup");
    lists.stepStore().AddRow(stepKey, StepText(1));
  }

  test::MemorySettingsStore settings;
  test::FakeConsoleView view;
  QueueLists lists;
  // Must stay declared before stepKey, which is built from it, since members are initialised in
  // declaration order.
  const std::string taskKey = TaskKey(42, "Backup");
  const std::string stepKey = StepKey(taskKey, 1);
};

TEST_F(QueueListsTest, ListNumbersPickTheirTables) {
  // Addresses are compared, so the lookup has to hand out the table itself and not a copy.
  EXPECT_EQ(lists.ByNumber(kTaskList), &lists.taskList());
  EXPECT_EQ(lists.ByNumber(kTaskStore), &lists.taskStore());
  EXPECT_EQ(lists.ByNumber(kStepList), &lists.stepList());
  EXPECT_EQ(lists.ByNumber(kStepStore), &lists.stepStore());
  for (const int16_t other : std::initializer_list<int16_t>{0, 3, 6, -1})
    EXPECT_EQ(lists.ByNumber(other), nullptr) << other;
}

TEST_F(QueueListsTest, WrittenFieldsReadBackAndUnwrittenOnesAreEmpty) {
  EXPECT_EQ(lists.GFL(kTaskStore, taskKey, field::kStatus), "");
  EXPECT_TRUE(lists.WIN(kTaskStore, taskKey, field::kStatus, "Waiting"));
  // Passed as text and not as a number, so the leading zero is kept.
  EXPECT_TRUE(lists.WIN(kStepStore, stepKey, field::kMaxRC, std::string("04")));
  EXPECT_EQ(lists.GFL(kTaskStore, taskKey, field::kStatus), "Waiting");
  EXPECT_EQ(lists.GFL(kStepStore, stepKey, field::kMaxRC), "04");
  // The shared key MaxRC stays apart in each table.
  EXPECT_EQ(lists.GFL(kTaskStore, taskKey, field::kMaxRC), "");
}

TEST_F(QueueListsTest, NumbersAreWrittenInPlainDecimal) {
  EXPECT_TRUE(lists.WIN(kTaskStore, taskKey, field::kCurStep, 7));
  EXPECT_EQ(lists.GFL(kTaskStore, taskKey, field::kCurStep), "7");
  lists.WIN(kTaskStore, taskKey, field::kJobRC, int16_t{-3});
  EXPECT_EQ(lists.GFL(kTaskStore, taskKey, field::kJobRC), "-3");
}

TEST_F(QueueListsTest, CellIndexIsTheColumnPositionLessOne) {
  // Column 1 holds the row text, so cells are counted from the second column. Status is column 3
  // and gives 2; End, the last of the 33 task columns, gives 32.
  EXPECT_EQ(lists.GCH(field::kStatus, kTaskStore), 2);
  EXPECT_EQ(lists.GCH(field::kEnd, kTaskStore), 32);
  EXPECT_EQ(lists.GCH(field::kMaxRC, kStepStore), 10);
  EXPECT_EQ(lists.GCH(field::kParent, kStepStore), 17);
}

TEST_F(QueueListsTest, OtherListNumbersWriteNothingAndReadEmpty) {
  lists.WIN(kTaskStore, taskKey, field::kStatus, "Ready");
  for (const int16_t other : std::initializer_list<int16_t>{0, 3, 6}) {
    SCOPED_TRACE(other);
    // The write answers true though nothing is stored, so a true result alone does not prove that
    // a value landed. A cell index of 0 is no usable cell either, as cells begin at 1. Even an
    // unknown field name raises no error once the list number is unknown.
    EXPECT_TRUE(lists.WIN(other, taskKey, field::kStatus, "Running"));
    EXPECT_EQ(lists.GFL(other, taskKey, field::kStatus), "");
    EXPECT_EQ(lists.GCH(field::kStatus, other), 0);
    EXPECT_EQ(lists.GCH("NoSuchField", other), 0);
  }
  EXPECT_EQ(lists.GFL(kTaskStore, taskKey, field::kStatus), "Ready");
}

// A call that must throw, with the error number the exception has to carry.
struct AccessorError {
  const char* name;
  std::function<void(QueueLists&)> action;
  int number;
};

TEST_F(QueueListsTest, MissingRowsAndFieldsReachTheCaller) {
  const std::string missingTask = TaskKey(43, "Backup");
  // Two errors are told apart. A row that was not added, or a field key without a column, is not
  // found; task 43 and step 2 are well-formed keys of this kind. The key of the first column does
  // exist, but it stands for the row text and not for a cell, so using it as a field is an invalid
  // property.
  const std::vector<AccessorError> cases = {
      {"task status of missing task",
       [&](QueueLists& l) { l.GFL(kTaskStore, missingTask, field::kStatus); }, kErrElementNotFound},
      {"write to missing task",
       [&](QueueLists& l) { l.WIN(kTaskStore, missingTask, field::kStatus, "Ready"); },
       kErrElementNotFound},
      {"missing task field", [&](QueueLists& l) { l.GFL(kTaskStore, taskKey, "Nope"); },
       kErrElementNotFound},
      {"write to missing task field",
       [&](QueueLists& l) { l.WIN(kTaskStore, taskKey, "Nope", "x"); }, kErrElementNotFound},
      {"missing step", [&](QueueLists& l) { l.GFL(kStepStore, taskKey, field::kStepStatus); },
       kErrElementNotFound},
      {"write to missing step",
       [&](QueueLists& l) { l.WIN(kStepStore, StepKey(taskKey, 2), field::kStepStatus, "x"); },
       kErrElementNotFound},
      {"task field in step store",
       [&](QueueLists& l) { l.GFL(kStepStore, stepKey, field::kStatus); }, kErrElementNotFound},
      {"cell index of missing field", [&](QueueLists& l) { l.GCH("Nope", kStepStore); },
       kErrElementNotFound},
      {"task name as field", [&](QueueLists& l) { l.GFL(kTaskStore, taskKey, field::kJobName); },
       kErrInvalidProperty},
      {"write step text as field",
       [&](QueueLists& l) { l.WIN(kStepStore, stepKey, field::kSteps, "x"); }, kErrInvalidProperty},
  };
  for (const AccessorError& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { c.action(lists); },
                Throws<AppError>(Property(&AppError::Number, Eq(c.number))));
  }
  // The rejected writes left nothing behind: both row texts and the empty status are as they were.
  EXPECT_EQ(lists.taskStore().Row(taskKey).Text(), "Backup");
  EXPECT_EQ(lists.stepStore().Row(stepKey).Text(), "Step 0001");
  EXPECT_EQ(lists.GFL(kTaskStore, taskKey, field::kStatus), "");
}

TEST_F(QueueListsTest, ListItemExistsOnlyForPresentRowsOfKnownLists) {
  lists.taskList().AddRow(taskKey, "Backup");
  EXPECT_TRUE(lists.ListItemExists(kTaskList, taskKey));
  EXPECT_TRUE(lists.ListItemExists(kTaskStore, taskKey));
  EXPECT_TRUE(lists.ListItemExists(kStepStore, stepKey));
  EXPECT_FALSE(lists.ListItemExists(kTaskStore, TaskKey(43, "Backup")));
  // The step was added to the step store alone, and the step list keeps rows of its own.
  EXPECT_FALSE(lists.ListItemExists(kStepList, stepKey));
  EXPECT_FALSE(lists.ListItemExists(kStepStore, taskKey));
  EXPECT_FALSE(lists.ListItemExists(3, taskKey));
}

TEST(TreeNodeExistsTest, AnswersFromTheTreeAndFalseWhenItFails) {
  test::FakeConsoleView view;
  view.treeNodes.insert("Running");
  EXPECT_TRUE(TreeNodeExists(view, "Running"));
  EXPECT_FALSE(TreeNodeExists(view, "Waiting"));
  // "Running" is still in the tree, yet the answer turns false, so the exception is caught inside
  // and taken as absent.
  view.treeThrows = true;
  EXPECT_FALSE(TreeNodeExists(view, "Running"));
}

}  // namespace
}  // namespace k5
