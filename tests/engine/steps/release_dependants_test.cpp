/*
 * Checks how ReleaseDependants frees the tasks that wait for a given task: it puts "$" in front of
 * their dependency text and leaves other rows as they were. Each test fills the queue, makes the
 * call with the key of the awaited task and reads the dependency fields back.
 */
#include "engine/steps/release_dependants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "tests/support/queue_fixture.h"

namespace k5 {
namespace {

using ::testing::Throws;

// expected is the dependency text after the release; tests that check a row directly leave it
// empty.
struct QueuedTask {
  int32_t number;
  std::string name;
  std::string status;
  std::string dependency;
  std::string expected;
};

class ReleaseDependantsTest : public test::QueueFixture {
 protected:
  void Add(const QueuedTask& task) {
    AddTask(TaskKey(task.number, task.name), task.name,
            {{field::kStatus, task.status}, {field::kDependency, task.dependency}});
  }
};

TEST_F(ReleaseDependantsTest, ReleasesUnfinishedTasksWaitingForTheName) {
  // Names match without regard to case, and the stored spelling is kept: "build" becomes "$build".
  // Running and held tasks are released too, but a cancelled one is finished and stays unchanged.
  // The trailing space in "Build " prevents a match.
  const std::vector<QueuedTask> tasks = {
      {1, "Build", "Complete", "", ""},
      {2, "Deploy", "Waiting", "build", "$build"},
      {3, "Package", "Running", "BUILD", "$BUILD"},
      {4, "Docs", "Ready - Hold", "Build", "$Build"},
      // The next run of the same task waits for this one's successor, not for it.
      {5, "Build", "Waiting", "Build", "Build"},
      {6, "build", "Waiting", "Build", "Build"},
      {7, "Report", "Complete - Cancelled", "Build", "Build"},
      {8, "Test", "Waiting", "$Build", "$Build"},
      {9, "Lint", "Waiting", "Compile", "Compile"},
      {10, "Archive", "Waiting", "Build ", "Build "},
  };
  for (const QueuedTask& task : tasks) Add(task);

  ReleaseDependants(lists, TaskKey(1, "Build"));

  for (const QueuedTask& task : tasks) {
    EXPECT_EQ(lists.GFL(kTaskStore, TaskKey(task.number, task.name), field::kDependency),
              task.expected)
        << task.number;
  }
}

TEST_F(ReleaseDependantsTest, ASecondReleaseAddsNoSecondMark) {
  Add({1, "Build", "Complete", "", ""});
  Add({2, "Deploy", "Waiting", "Build", ""});
  ReleaseDependants(lists, TaskKey(1, "Build"));
  // The dependency now reads "$Build", which no longer equals the name, so the repeat finds
  // nothing to mark.
  ReleaseDependants(lists, TaskKey(1, "Build"));
  EXPECT_EQ(lists.GFL(kTaskStore, TaskKey(2, "Deploy"), field::kDependency), "$Build");
}

// The key must belong to a queued task. A waiting task naming it is not enough, and its dependency
// stays unmarked when the call throws.
TEST_F(ReleaseDependantsTest, UnknownTaskIsAnErrorForTheCaller) {
  Add({2, "Deploy", "Waiting", "Build", ""});
  EXPECT_THAT([&] { ReleaseDependants(lists, TaskKey(1, "Build")); }, Throws<AppError>());
  EXPECT_EQ(lists.GFL(kTaskStore, TaskKey(2, "Deploy"), field::kDependency), "Build");
}

}  // namespace
}  // namespace k5
