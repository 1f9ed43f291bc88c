/*
 * Tests the bookkeeping of job slots, numbered from 1, and of the limit on jobs running at once.
 * InitJobSlots has to come first to size the tables; FindFreeJobIndex then looks up a slot,
 * TakeJobIndex claims it and FreeJobIndex gives it back. Finding and taking are separate steps,
 * and only taking changes the running count.
 */
#include "core/classes/job_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "core/text/app_error.h"

namespace k5 {
namespace {

using ::testing::Property;
using ::testing::Throws;

TEST(JobSlotsTest, StartsWithOneFreeSlotAndOneRunAllowed) {
  JobSlots slots;
  // Without an argument this sets up a single slot.
  slots.InitJobSlots();
  EXPECT_EQ(slots.JobSlotCount(), 1);
  EXPECT_EQ(slots.RunningJobCount(), 0);
  EXPECT_EQ(slots.MaxRunJobs(), 1);
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_FALSE(slots.JobInfo(1).Cancelling);
  EXPECT_EQ(slots.JobInfo(1).CleanupUnits, 0);
  EXPECT_FALSE(slots.ActiveReportFile(1).IsOpen());

  uint8_t slot = 0;
  ASSERT_TRUE(slots.FindFreeJobIndex(slot));
  EXPECT_EQ(slot, 1);
  // Finding does not take.
  EXPECT_FALSE(slots.JobSlotUsed(1));
}

TEST(JobSlotsTest, RunLimitWinsOverAFreeSlot) {
  JobSlots slots;
  slots.InitJobSlots(2);
  ASSERT_TRUE(slots.TakeJobIndex(1));

  // The value 7 is no slot here, so a failed search that wrote to its output would be noticed.
  uint8_t slot = 7;
  EXPECT_FALSE(slots.FindFreeJobIndex(slot));
  EXPECT_EQ(slot, 7) << "left as it was";

  // Slot 2 was free all along; only the limit of one running job had kept it from being found.
  slots.SetMaxRunJobs(2);
  ASSERT_TRUE(slots.FindFreeJobIndex(slot));
  EXPECT_EQ(slot, 2);
}

TEST(JobSlotsTest, LowestFreeSlotIsFoundAndNoneWhenAllAreUsed) {
  JobSlots slots;
  slots.InitJobSlots(3);
  // A limit above the three slots, so that only used slots can make the search fail.
  slots.SetMaxRunJobs(10);
  ASSERT_TRUE(slots.TakeJobIndex(1));
  ASSERT_TRUE(slots.TakeJobIndex(3));
  uint8_t slot = 0;
  ASSERT_TRUE(slots.FindFreeJobIndex(slot));
  EXPECT_EQ(slot, 2);

  ASSERT_TRUE(slots.TakeJobIndex(2));
  slot = 9;
  EXPECT_FALSE(slots.FindFreeJobIndex(slot));
  EXPECT_EQ(slot, 9);
  EXPECT_EQ(slots.RunningJobCount(), 3);
}

TEST(JobSlotsTest, TakingAUsedSlotFailsAndLeavesTheCount) {
  JobSlots slots;
  slots.InitJobSlots();
  EXPECT_TRUE(slots.TakeJobIndex(1));
  // The result tells whether this call claimed the slot; a refused call must not count the job
  // twice.
  EXPECT_FALSE(slots.TakeJobIndex(1));
  EXPECT_TRUE(slots.JobSlotUsed(1));
  EXPECT_EQ(slots.RunningJobCount(), 1);

  slots.FreeJobIndex(1);
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_EQ(slots.RunningJobCount(), 0);
  EXPECT_TRUE(slots.TakeJobIndex(1));
}

// The count stops at zero instead of going negative when a slot that was never taken is freed.
TEST(JobSlotsTest, FreeingWithNoRunCountedLeavesZero) {
  JobSlots slots;
  slots.InitJobSlots();
  slots.FreeJobIndex(1);
  EXPECT_EQ(slots.RunningJobCount(), 0);
  EXPECT_FALSE(slots.JobSlotUsed(1));
}

TEST(JobSlotsTest, NumbersThatAreNoSlotAreRefusedSafely) {
  JobSlots slots;
  slots.InitJobSlots();
  ASSERT_TRUE(slots.TakeJobIndex(1));
  // With one slot, 0 lies below the valid numbers, 2 is the first one above them and 255 is the
  // largest the type can hold.
  for (const uint8_t noSlot : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
    EXPECT_FALSE(slots.TakeJobIndex(noSlot)) << int{noSlot};
    slots.FreeJobIndex(noSlot);
    EXPECT_FALSE(slots.JobSlotUsed(noSlot)) << int{noSlot};
  }
  EXPECT_EQ(slots.RunningJobCount(), 1) << "foreign numbers neither take nor free";
  EXPECT_TRUE(slots.JobSlotUsed(1));

  // Taking, freeing and querying tolerate a bad number, but access to the entries themselves
  // throws a subscript error.
  const auto subscript = Throws<AppError>(Property(&AppError::Number, kErrSubscript));
  for (const uint8_t outside : {uint8_t{2}, uint8_t{255}}) {
    EXPECT_THAT([&] { slots.JobInfo(outside); }, subscript) << int{outside};
    EXPECT_THAT([&] { slots.ActiveReportFile(outside); }, subscript) << int{outside};
  }
  // Entry 0 exists in the tables, as every caller that indexes them expects.
  EXPECT_NO_THROW(slots.JobInfo(0));
}

// Before InitJobSlots the search and the claim simply fail, while access to an entry throws.
TEST(JobSlotsTest, UninitialisedTablesHaveNoEntries) {
  JobSlots slots;
  uint8_t slot = 0;
  EXPECT_FALSE(slots.FindFreeJobIndex(slot));
  EXPECT_FALSE(slots.TakeJobIndex(1));
  EXPECT_THAT([&] { slots.JobInfo(1); }, Throws<AppError>());
}

TEST(JobSlotsTest, CountsOutsideTheRunnerTablesAreRefused) {
  JobSlots slots;
  EXPECT_THAT([&] { slots.InitJobSlots(0); }, Throws<AppError>());
  // Valid counts run from 1 to 30; the refused calls leave the object usable for the next one.
  EXPECT_THAT([&] { slots.InitJobSlots(31); }, Throws<AppError>());
  slots.InitJobSlots(30);
  EXPECT_EQ(slots.JobSlotCount(), 30);
  EXPECT_NO_THROW(slots.JobInfo(30));
}

TEST(JobSlotsTest, FreeAllMarksEverySlotFree) {
  JobSlots slots;
  slots.InitJobSlots(2);
  slots.SetMaxRunJobs(2);
  ASSERT_TRUE(slots.TakeJobIndex(1));
  ASSERT_TRUE(slots.TakeJobIndex(2));

  slots.FreeAllJobSlots();
  EXPECT_EQ(slots.RunningJobCount(), 0);
  EXPECT_FALSE(slots.JobSlotUsed(1));
  EXPECT_FALSE(slots.JobSlotUsed(2));
  // Taking a slot again shows that both the mark and the running count were cleared, since either
  // one could block it.
  EXPECT_TRUE(slots.TakeJobIndex(2));
}

}  // namespace
}  // namespace k5
