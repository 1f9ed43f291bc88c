/*
 * Runs the same checks on Crc32c and Crc32cByTable through one function pointer type: known
 * CRC-32C values first, then chaining, where the second argument carries the result for the bytes
 * before.
 */
#include "core/database/journal/crc32c.h"

#include <gtest/gtest.h>

#include <string>

namespace k5 {
namespace {

using Checksum = uint32_t (*)(std::string_view, uint32_t);

class Crc32cTest : public ::testing::TestWithParam<Checksum> {};

TEST_P(Crc32cTest, GivesTheCastagnoliCheckValues) {
  const Checksum crc = GetParam();
  EXPECT_EQ(crc("", 0), 0u);
  EXPECT_EQ(crc("123456789", 0), 0xe3069283u);
  EXPECT_EQ(crc(std::string(32, '\0'), 0), 0x8a9136aau);
  EXPECT_EQ(crc(std::string(32, '\xff'), 0), 0x62a8ab43u);
}

TEST_P(Crc32cTest, GoesOnFromAnEarlierResultAtAnySplit) {
  const Checksum crc = GetParam();
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 37 + 11);
  const uint32_t whole = crc(bytes, 0);
  EXPECT_EQ(whole, Crc32cByTable(bytes, 0));
  // Splits 0 and 100 leave one side empty, so an empty piece must hand its starting value through
  // unchanged.
  for (size_t split = 0; split <= bytes.size(); ++split) {
    EXPECT_EQ(crc(bytes.substr(split), crc(bytes.substr(0, split), 0)), whole) << split;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Crc32cTest, ::testing::Values(&Crc32c, &Crc32cByTable));

}  // namespace
}  // namespace k5
