#include "engine/queue_commit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace k5 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(QueueCommitTest, EachWaiterIsToldOnceByTheNextSave) {
  bool works = false;
  int saves = 0;
  QueueCommit commit([&] {
    ++saves;
    return works;
  });
  std::vector<bool> told;
  commit.AfterSave([&](bool onDisk) {
    told.push_back(onDisk);
    // Waiting on after a failed save is a wait for the save after it.
    if (!onDisk) commit.AfterSave([&](bool again) { told.push_back(again); });
  });
  EXPECT_THAT(told, IsEmpty());

  EXPECT_FALSE(commit.Save());
  EXPECT_THAT(told, ElementsAre(false));
  works = true;
  EXPECT_TRUE(commit.Save());
  EXPECT_THAT(told, ElementsAre(false, true));
  EXPECT_TRUE(commit.Save());
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(saves, 3);
}

}  // namespace
}  // namespace k5
