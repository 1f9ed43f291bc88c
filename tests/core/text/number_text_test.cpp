/*
 * Checks the reading of whole numbers from text, the rounding of fractions and the padding of
 * numbers with zeros. One parameterised test takes a table of texts and asks both ParseWhole and
 * IsWholeNumberText, which have to agree: the check is true exactly where the conversion succeeds.
 * The plain tests below cover the limits of other integer types and the helpers called directly.
 */
#include "core/text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>

namespace k5 {
namespace {

struct ParseCase {
  const char* text;
  std::optional<int64_t> value;  // none: the error below
  int error;
};

// GoogleTest finds this overload through the namespace of ParseCase and prints the text in quotes
// instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ParseWholeInt16 : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWholeInt16, ConvertsOrRaises) {
  const ParseCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(ParseWhole<int16_t>(c.text), *c.value);
    EXPECT_TRUE(IsWholeNumberText(c.text, INT16_MIN, INT16_MAX));
  } else {
    try {
      ParseWhole<int16_t>(c.text);
      // Reached only when ParseWhole returned a value; the error number is compared in the
      // handler.
      FAIL() << "no error for \"" << c.text << "\"";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), c.error) << c.text;
    }
    EXPECT_FALSE(IsWholeNumberText(c.text, INT16_MIN, INT16_MAX));
  }
}

// The range is checked after rounding: 32767.4 becomes 32767 and fits, while 32767.5 is a tie that
// goes to the even 32768 and overflows. Blanks around a number are accepted, blanks inside it are
// not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseWholeInt16,
    ::testing::Values(ParseCase{"0", 0, 0}, ParseCase{"0042", 42, 0}, ParseCase{" 7 ", 7, 0},
                      ParseCase{"+5", 5, 0}, ParseCase{"-05", -5, 0}, ParseCase{"32767", 32767, 0},
                      ParseCase{"-32768", -32768, 0},
                      // halves to even, other fractions to the nearest
                      ParseCase{"2.5", 2, 0}, ParseCase{"3.5", 4, 0}, ParseCase{"2.51", 3, 0},
                      ParseCase{"-2.5", -2, 0}, ParseCase{"-3.5", -4, 0}, ParseCase{"1.49", 1, 0},
                      ParseCase{".5", 0, 0}, ParseCase{"32767.4", 32767, 0},
                      // overflow
                      ParseCase{"32768", std::nullopt, kErrOverflow},
                      ParseCase{"-32769", std::nullopt, kErrOverflow},
                      ParseCase{"32767.5", std::nullopt, kErrOverflow},
                      ParseCase{"99999999999999999999999", std::nullopt, kErrOverflow},
                      // no number
                      ParseCase{"", std::nullopt, kErrTypeMismatch},
                      ParseCase{" ", std::nullopt, kErrTypeMismatch},
                      ParseCase{"-", std::nullopt, kErrTypeMismatch},
                      ParseCase{"12a", std::nullopt, kErrTypeMismatch},
                      ParseCase{"1 2", std::nullopt, kErrTypeMismatch},
                      ParseCase{"0x10", std::nullopt, kErrTypeMismatch},
                      ParseCase{".", std::nullopt, kErrTypeMismatch}));

// A double has 53 bits of precision and would turn 9223372036854775807 into 9223372036854775808,
// so 64-bit texts must not be read through one. For an unsigned type "-1" raises an error and does
// not wrap to 255.
TEST(ParseWhole, KeepsTheFullRangeOfWideTypes) {
  EXPECT_EQ(ParseWhole<int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseWhole<int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_THROW(ParseWhole<int64_t>("9223372036854775808"), AppError);
  EXPECT_EQ(ParseWhole<uint8_t>("255"), 255);
  EXPECT_THROW(ParseWhole<uint8_t>("-1"), AppError);
}

TEST(RoundHalfEven, RoundsTiesToEvenAndChecksRange) {
  EXPECT_EQ(RoundHalfEven<int32_t>(0.5), 0);
  EXPECT_EQ(RoundHalfEven<int32_t>(1.5), 2);
  EXPECT_EQ(RoundHalfEven<int32_t>(-2.5), -2);
  EXPECT_EQ(RoundHalfEven<int32_t>(2.4999), 2);
  EXPECT_THROW(RoundHalfEven<int16_t>(32767.5), AppError);
  // 1e19 lies above the int64 maximum of about 9.22e18; casting it without a check would be
  // undefined.
  EXPECT_THROW(RoundHalfEven<int64_t>(1e19), AppError);
}

// The width counts digits without the sign, so -5 at width 2 gives "-05". Longer numbers are not
// cut. INT64_MIN has no positive counterpart in int64, so simply negating it would overflow.
TEST(PadNumber, PutsTheSignBeforeTheZeros) {
  EXPECT_EQ(PadNumber(42, 6), "000042");
  EXPECT_EQ(PadNumber(-5, 2), "-05");
  EXPECT_EQ(PadNumber(1234567, 6), "1234567");
  EXPECT_EQ(PadNumber(0, 4), "0000");
  EXPECT_EQ(PadNumber(INT64_MIN, 1), "-9223372036854775808");
}

}  // namespace
}  // namespace k5
