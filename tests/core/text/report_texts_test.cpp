/*
 * Checks the texts used to lay out reports: labels filled up to a fixed width and counts with
 * grouped digits.
 */
#include <gtest/gtest.h>

#include "core/text/count_format.h"
#include "core/text/pad_label.h"

namespace k5 {
namespace {

TEST(PadLabel, FillsFortyColumnsWithDotsThenABlank) {
  // The label has 12 characters, so 28 dots fill it to 40; one of 45 is cut to 40, and the blank
  // follows in both cases.
  EXPECT_EQ(PadLabel("Task Status:"), "Task Status:" + std::string(28, '.') + " ");
  EXPECT_EQ(PadLabel(std::string(40, 'L')), std::string(40, 'L') + " ");
  EXPECT_EQ(PadLabel(std::string(45, 'L')), std::string(40, 'L') + " ");
  EXPECT_EQ(PadLabel(""), std::string(40, '.') + " ");
}

TEST(CountFormat, GroupsDigitsInThousands) {
  struct Case {
    int64_t count;
    const char* expected;
  };
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {999, "999"},
                        {1000, "1,000"},
                        {1200000, "1,200,000"},
                        {-1234, "-1,234"},
                        {123456789012345, "123,456,789,012,345"}};
  for (const Case& c : cases) {
    // Both formatters must give the same text, also beyond the 32-bit range and for negative
    // counts.
    EXPECT_EQ(FormatCount(c.count, ","), c.expected);
    EXPECT_EQ(FormatBigCount(c.count, ","), c.expected);
  }
  EXPECT_EQ(FormatCount(1200000, "."), "1.200.000");
}

}  // namespace
}  // namespace k5
