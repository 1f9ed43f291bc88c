/*
 * Checks the functions that turn a duration of days, hours, minutes, seconds and milliseconds into
 * seconds, readable text and stored text, read it back and add two of them. They report trouble in
 * different ways: DurationToSeconds and ParseDuration give zero, which a caller cannot tell from a
 * real zero duration, while AddDurations throws an AppError.
 */
#include "core/dates/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/text/app_error.h"

namespace k5 {
namespace {

struct SecondsCase {
  int32_t seconds;
  DurationParts parts;
  std::string readable;
};

TEST(DurationTest, SplitsSecondsIntoPartsAndReadableText) {
  // 200000 seconds are 2 days with 27200 left, then 7 hours with 2000 left, then 33 minutes and 20
  // seconds. A negative count gives each nonzero part the minus sign, and only exactly 1 is
  // written as "Day".
  const std::vector<SecondsCase> cases = {
      {0, {0, 0, 0, 0, 0}, "0 Days 00:00:00"},
      {90061, {1, 1, 1, 1, 0}, "1 Day 01:01:01"},
      {200000, {2, 7, 33, 20, 0}, "2 Days 07:33:20"},
      {86399, {0, 23, 59, 59, 0}, "0 Days 23:59:59"},
      {-5, {0, 0, 0, -5, 0}, "0 Days 00:00:-05"},
      {-90061, {-1, -1, -1, -1, 0}, "-1 Days -01:-01:-01"},
      {std::numeric_limits<int32_t>::max(), {24855, 3, 14, 7, 0}, "24855 Days 03:14:07"},
  };
  for (const SecondsCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(SecondsToDuration(c.seconds), c.parts);
    EXPECT_EQ(FormatElapsedSeconds(c.seconds), c.readable);
  }
}

struct ToSecondsCase {
  DurationParts parts;
  int32_t seconds;
};

TEST(DurationTest, DurationToSecondsDropsMillisecondsAndGivesZeroOnOverflow) {
  // 24855 days 03:14:07 is the largest 32-bit second count, so one second more already gives 0.
  // The same holds below zero: -24856 days are past the smallest count.
  const std::vector<ToSecondsCase> cases = {
      {{0, 0, 0, 0, 0}, 0},       {{1, 1, 1, 1, 0}, 90061},
      {{1, 1, 1, 1, 999}, 90061}, {{0, 0, 0, -5, 0}, -5},
      {{-1, 0, 0, 0, 0}, -86400}, {{24855, 3, 14, 7, 0}, std::numeric_limits<int32_t>::max()},
      {{24855, 3, 14, 8, 0}, 0},  {{24856, 0, 0, 0, 0}, 0},
      {{32767, 0, 0, 0, 0}, 0},   {{-24856, 0, 0, 0, 0}, 0},
  };
  for (const ToSecondsCase& c : cases) {
    SCOPED_TRACE(FormatDuration(c.parts));
    EXPECT_EQ(DurationToSeconds(c.parts), c.seconds);
  }
}

struct StoredCase {
  DurationParts parts;
  std::string text;
};

TEST(DurationTest, FormatsAndParsesStoredText) {
  // Days have no padding, while hours, minutes and seconds take two digits and milliseconds three.
  // Each row must survive the trip in both directions.
  const std::vector<StoredCase> cases = {
      {{0, 0, 0, 0, 0}, "0:00:00:00:000"},
      {{12, 3, 4, 5, 6}, "12:03:04:05:006"},
      {{1, 23, 59, 59, 999}, "1:23:59:59:999"},
      {{32767, 0, 0, 0, 0}, "32767:00:00:00:000"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatDuration(c.parts), c.text);
    EXPECT_EQ(ParseDuration(c.text), c.parts);
  }
}

// The padding counts digits without the sign, so -5 seconds become "-05" and -7 milliseconds
// "-007".
TEST(DurationTest, FormatWritesNegativePartsSignFirst) {
  EXPECT_EQ(FormatDuration({0, 0, 0, -5, 0}), "0:00:00:-05:000");
  EXPECT_EQ(FormatDuration({-2, -1, 0, 0, -7}), "-2:-01:00:00:-007");
}

struct ParseCase {
  std::string text;
  DurationParts parts;
};

TEST(DurationTest, ParseSkipsLaterSeparatorsAndGivesZeroOnAnyFailure) {
  // After the days, parts are read by position, so an x may stand where a later colon belongs. An
  // empty, cut short or non-numeric part, or days beyond 16 bits such as 40000, discards the parts
  // already read as well.
  const std::vector<ParseCase> cases = {
      {"1:02x03x04x005", {1, 2, 3, 4, 5}},
      {"1:02:03:04:0059", {1, 2, 3, 4, 5}},  // only three millisecond characters are read
      {"1:02:03:04:5", {1, 2, 3, 4, 5}},     // a short last part is what is there
      {"", {}},
      {"12", {}},
      {":00:00:00:000", {}},
      {"1:02:03", {}},
      {"1:02:03:04", {}},
      {"1:02:03:04:", {}},
      {"40000:00:00:00:000", {}},
      {"1:0a:00:00:000", {}},
      {"x:00:00:00:000", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDuration(c.text), c.parts);
  }
}

struct AddCase {
  DurationParts a;
  DurationParts b;
  DurationParts sum;
};

TEST(DurationTest, AddCarriesOncePerUnit) {
  // In the first row 500 + 600 = 1100 milliseconds leave 100 and carry 1, which lifts 59 seconds
  // to 60 and so carries 1 into the minutes. Negative parts are not borrowed for, as the last row
  // shows.
  const std::vector<AddCase> cases = {
      {{0, 0, 0, 59, 500}, {0, 0, 0, 0, 600}, {0, 0, 1, 0, 100}},
      {{0, 23, 59, 59, 999}, {0, 23, 59, 59, 999}, {1, 23, 59, 59, 998}},
      {{0, 23, 59, 59, 999}, {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}},
      {{3, 4, 5, 6, 7}, {10, 1, 1, 1, 1}, {13, 5, 6, 7, 8}},
      // Beyond the normal ranges a single carry leaves the record beyond them.
      {{0, 0, 0, 0, 2500}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 1500}},
      {{0, 0, 0, 0, -5}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, -5}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(FormatDuration(c.a) + " + " + FormatDuration(c.b));
    EXPECT_EQ(AddDurations(c.a, c.b), c.sum);
  }
}

TEST(DurationTest, AddRaisesOverflowBeyondSixteenBits) {
  // In the last row 999 + 1 milliseconds carry into 32767 seconds. That sum overflows at once,
  // although the carry into the minutes would have brought it back into range.
  const std::vector<std::pair<DurationParts, DurationParts>> cases = {
      {{32767, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 32767}, {0, 0, 0, 0, 1}},
      {{-32768, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}},
      // The carry itself overflows.
      {{32767, 23, 0, 0, 0}, {0, 1, 0, 0, 0}},
      {{0, 0, 0, 32767, 999}, {0, 0, 0, 0, 1}},
  };
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(FormatDuration(a) + " + " + FormatDuration(b));
    try {
      AddDurations(a, b);
      ADD_FAILURE() << "no overflow";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), kErrOverflow);
    }
  }
}

}  // namespace
}  // namespace k5
