/*
 * Tests the list of processor priority choices, pairs of a key and a display text ordered from low
 * to high. Seven levels for each of five priority classes make 35 items, and asking for real time
 * appends seven more. The default key has to be found in the shorter list.
 */
#include "core/classes/cpu_priority_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace k5 {
namespace {

TEST(CpuPriorityItemsTest, WithoutRealTimeListsLowToHigh) {
  const std::vector<CpuPriorityItem> items = CpuPriorityItems(false);
  ASSERT_EQ(items.size(), 35u);
  EXPECT_EQ(items.front(), (CpuPriorityItem{"P00", "Low 0"}));
  EXPECT_EQ(items.back(), (CpuPriorityItem{"P46", "High 6"}));
  // A key's two digits give its place: P36 stands at 3 * 7 + 6 = 27.
  const std::vector<std::pair<size_t, CpuPriorityItem>> spots = {
      {6, {"P06", "Low 6"}},          {7, {"P10", "BelowNormal 0"}},  {16, {"P22", "Normal 2"}},
      {21, {"P30", "AboveNormal 0"}}, {27, {"P36", "AboveNormal 6"}}, {28, {"P40", "High 0"}},
  };
  for (const auto& [index, item] : spots) {
    SCOPED_TRACE(item.key);
    EXPECT_EQ(items[index], item);
  }
}

TEST(CpuPriorityItemsTest, WithRealTimeAppendsItsSevenLevels) {
  const std::vector<CpuPriorityItem> withoutRealTime = CpuPriorityItems(false);
  const std::vector<CpuPriorityItem> items = CpuPriorityItems(true);
  ASSERT_EQ(items.size(), 42u);
  // Reads as many items from the second list as the first one holds, so the size has to be
  // asserted beforehand.
  EXPECT_TRUE(std::equal(withoutRealTime.begin(), withoutRealTime.end(), items.begin()));
  EXPECT_EQ(items[35], (CpuPriorityItem{"P50", "RealTime 0"}));
  EXPECT_EQ(items.back(), (CpuPriorityItem{"P56", "RealTime 6"}));
}

TEST(CpuPriorityItemsTest, DefaultKeyIsNormalTwo) {
  const std::vector<CpuPriorityItem> items = CpuPriorityItems(false);
  const auto found = std::find_if(items.begin(), items.end(), [](const CpuPriorityItem& item) {
    return item.key == kDefaultCpuPriorityKey;
  });
  // Stops the test before the end iterator could be dereferenced.
  ASSERT_NE(found, items.end());
  EXPECT_EQ(found->text, "Normal 2");
}

}  // namespace
}  // namespace k5
