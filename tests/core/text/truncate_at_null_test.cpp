/*
 * Checks that TruncateAtNull returns the bytes before the first NUL and that a buffer without one,
 * the empty buffer included, raises an AppError with kErrInvalidCall.
 */
#include "core/text/truncate_at_null.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/app_error.h"

namespace k5 {
namespace {

using namespace std::string_literals;

TEST(TruncateAtNullTest, KeepsTheCharactersBeforeTheFirstNul) {
  // The s suffix keeps the embedded NULs; a plain literal would end at the first.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc\0def"s, "abc"},
      {"\0x"s, ""},
      {"ab\0\0c\0"s, "ab"},
      {"\xFF\0"s, "\xFF"},
  };
  for (const auto& [buffer, text] : cases) EXPECT_EQ(TruncateAtNull(buffer), text);
}

TEST(TruncateAtNullTest, TextWithoutNulIsAnInvalidCall) {
  for (const std::string& buffer : {"abc"s, ""s}) {
    EXPECT_THAT([&] { TruncateAtNull(buffer); },
                ::testing::Throws<AppError>(
                    ::testing::Property(&AppError::Number, ::testing::Eq(kErrInvalidCall))));
  }
}

}  // namespace
}  // namespace k5
