/*
 * Checks that DateTime gives the same moment whether it is reached through civil parts, through
 * seconds counted from 1899-12-30 00:00:00 or through a serial day number. A table of known
 * moments runs through the conversions in both directions, and a walk over each day from 1601 on
 * covers the calendar between them. The other tests cover refused input, rounding, arithmetic and
 * order. A serial before the zero date is not linear in time: its whole part picks the day and the
 * size of its fraction adds time forward within that day, so rows sit on both sides of zero.
 */
#include "core/dates/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/text/app_error.h"

namespace k5 {
namespace {

using Civil = DateTime::CivilTime;

std::string Describe(const Civil& c) {
  return std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) +
         " " + std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" +
         std::to_string(c.second);
}

DateTime Make(const Civil& c) {
  return DateTime::FromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

// One moment in its four forms. Weekdays run from 1 for Sunday to 7 for Saturday, so 1899-12-31
// has 1 and 1899-12-30 has 7.
struct DateCase {
  Civil civil;
  int64_t seconds;
  double serial;
  int weekday;
};

// For 1899-12-29 06:00 the seconds are -86400 + 21600 = -64800, while the serial is -1 with a
// fraction of 0.25, written -1.25 and not -0.75.
const std::vector<DateCase>& DateCases() {
  static const std::vector<DateCase> cases = {
      {{100, 1, 1, 0, 0, 0}, -56802297600, -657434.0, 6},
      {{1601, 1, 1, 0, 0, 0}, -9435312000, -109205.0, 2},
      {{1601, 1, 1, 12, 0, 0}, -9435268800, -109205.5, 2},
      {{1899, 12, 29, 6, 0, 0}, -64800, -1.25, 6},
      {{1899, 12, 29, 23, 59, 59}, -1, -1.0 - 86399.0 / 86400.0, 6},
      {{1899, 12, 30, 0, 0, 0}, 0, 0.0, 7},
      {{1899, 12, 30, 18, 0, 0}, 64800, 0.75, 7},
      {{1899, 12, 31, 0, 0, 0}, 86400, 1.0, 1},
      {{1900, 2, 28, 0, 0, 0}, 5184000, 60.0, 4},
      {{1900, 3, 1, 0, 0, 0}, 5270400, 61.0, 5},
      {{1970, 1, 1, 0, 0, 0}, 2209161600, 25569.0, 5},
      {{2000, 2, 29, 0, 0, 0}, 3160944000, 36585.0, 3},
      {{2014, 3, 5, 19, 8, 9}, 3603208089, 41703.0 + 68889.0 / 86400.0, 4},
      {{9999, 12, 31, 23, 59, 59}, 255611462399, 2958465.0 + 86399.0 / 86400.0, 6},
  };
  return cases;
}

TEST(DateTimeTest, CivilSecondsSerialAndWeekdayAgree) {
  for (const DateCase& c : DateCases()) {
    SCOPED_TRACE(Describe(c.civil));
    const DateTime date = Make(c.civil);
    EXPECT_EQ(date.SecondsSinceZero(), c.seconds);
    // Starts from the table's seconds and not from date, so that an error in FromCivil cannot
    // cancel out an opposite one in ToCivil.
    EXPECT_EQ(DateTime::FromSecondsSinceZero(c.seconds).ToCivil(), c.civil);
    EXPECT_DOUBLE_EQ(date.Serial(), c.serial);
    // A time such as 68889 / 86400 has no exact double, so this equality holds only because
    // FromSerial rounds to whole seconds.
    EXPECT_EQ(DateTime::FromSerial(c.serial), date);
    EXPECT_EQ(date.Weekday(), c.weekday);
  }
}

TEST(DateTimeTest, DefaultIsTheZeroDate) {
  EXPECT_EQ(DateTime(), DateTime::FromCivil(1899, 12, 30));
}

TEST(DateTimeTest, EveryDayFrom1601To9999FollowsTheCalendar) {
  // Walks day by day with an independent calendar, so month ends, leap days and the
  // weekday cycle are all checked.
  const int monthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  Civil expected{1601, 1, 1, 0, 0, 0};
  int weekday = 2;
  DateTime date = DateTime::FromCivil(1601, 1, 1);
  const DateTime last = DateTime::FromCivil(9999, 12, 31);
  while (true) {
    const Civil civil = date.ToCivil();
    // Each day is checked both from DateTime to civil parts and back. FAIL leaves the test at the
    // first wrong day, as one slip would otherwise repeat for the rest of about three million
    // days.
    if (civil != expected || date.Weekday() != weekday ||
        Make(expected).SecondsSinceZero() != date.SecondsSinceZero()) {
      FAIL() << Describe(expected) << " came out as " << Describe(civil) << " weekday "
             << date.Weekday();
    }
    // The test for the end comes after the comparison, so 9999-12-31 is itself checked and the
    // walk does not step into year 10000, which is out of range.
    if (date == last) break;
    const bool leap =
        expected.year % 4 == 0 && (expected.year % 100 != 0 || expected.year % 400 == 0);
    const int length = expected.month == 2 && leap ? 29 : monthLengths[expected.month - 1];
    if (++expected.day > length) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
    // Steps 1 to 7 and back to 1: 6 gives 7, and 7 % 7 + 1 gives 1.
    weekday = weekday % 7 + 1;
    date = date.AddDays(1);
  }
}

TEST(DateTimeTest, FromCivilRejectsInvalidParts) {
  // Each row has just one part out of range, so no other part can cause the refusal. The years 99
  // and 10000 lie next to the limits 100 and 9999, and 1900-02-29 is refused because 1900 is not
  // divisible by 400.
  const std::vector<Civil> cases = {
      {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2014, 2, 29, 0, 0, 0},
      {1900, 2, 29, 0, 0, 0}, {2000, 2, 30, 0, 0, 0}, {2014, 4, 31, 0, 0, 0},
      {2014, 0, 1, 0, 0, 0},  {2014, 13, 1, 0, 0, 0}, {2014, 1, 0, 0, 0, 0},
      {2014, 1, 32, 0, 0, 0}, {2014, 1, 1, 24, 0, 0}, {2014, 1, 1, -1, 0, 0},
      {2014, 1, 1, 0, 60, 0}, {2014, 1, 1, 0, -1, 0}, {2014, 1, 1, 0, 0, 60},
      {2014, 1, 1, 0, 0, -1},
  };
  for (const Civil& c : cases) {
    SCOPED_TRACE(Describe(c));
    try {
      Make(c);
      // Does not end the test, so the rows after an accepted one still run.
      ADD_FAILURE() << "accepted";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), kErrInvalidCall);
    }
  }
}

struct SerialRoundingCase {
  double serial;
  Civil civil;
};

TEST(DateTimeTest, FromSerialRoundsToTheNearestSecond) {
  // In the third row the fraction's size is 0.25 + 0.6 / 86400, which is 21600.6 seconds and
  // rounds to 06:00:01: a smaller serial gives a later time here. In the last row 0.999999 of a
  // day is 86399.9 seconds, which rounds to a full day and carries into March.
  const std::vector<SerialRoundingCase> cases = {
      {0.5 + 0.4 / 86400, {1899, 12, 30, 12, 0, 0}},
      {0.5 + 0.6 / 86400, {1899, 12, 30, 12, 0, 1}},
      {-1.25 - 0.6 / 86400, {1899, 12, 29, 6, 0, 1}},
      {-1.25 + 0.6 / 86400, {1899, 12, 29, 5, 59, 59}},
      // Between -1 and 0 the whole part is the zero date, so only the fraction's size counts.
      {-0.5, {1899, 12, 30, 12, 0, 0}},
      {36585.999999, {2000, 3, 1, 0, 0, 0}},
  };
  for (const SerialRoundingCase& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(DateTime::FromSerial(c.serial).ToCivil(), c.civil);
  }
}

TEST(DateTimeTest, FromSerialRaisesOverflowOutsideTheDateRange) {
  // The third value lies within the last day but rounds up to 86400 seconds, which would be year
  // 10000. NaN compares false with every number, so a check that only turns away values too small
  // or too large would let it pass.
  const std::vector<double> cases = {-657435.0,
                                     2958466.0,
                                     2958465.0 + 86399.6 / 86400,
                                     1e300,
                                     -1e300,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity()};
  for (const double serial : cases) {
    SCOPED_TRACE(serial);
    try {
      DateTime::FromSerial(serial);
      ADD_FAILURE() << "accepted";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), kErrOverflow);
    }
  }
}

struct ArithmeticCase {
  DateTime result;
  Civil civil;
};

TEST(DateTimeTest, ArithmeticAndDateOnlyCrossDayMonthAndZeroDate) {
  const DateTime zero = DateTime::FromCivil(1899, 12, 30);
  const DateTime evening = DateTime::FromCivil(2014, 3, 5, 19, 8, 9);
  // One second before zero is -1, yet its date is the day at -86400 seconds, so DateOnly has to
  // round down and not toward zero.
  const std::vector<ArithmeticCase> cases = {
      {zero.AddSeconds(-1), {1899, 12, 29, 23, 59, 59}},
      {zero.AddSeconds(-1).DateOnly(), {1899, 12, 29, 0, 0, 0}},
      {DateTime::FromSerial(-1.25).DateOnly(), {1899, 12, 29, 0, 0, 0}},
      {evening.DateOnly(), {2014, 3, 5, 0, 0, 0}},
      {evening.AddSeconds(5 * 3600), {2014, 3, 6, 0, 8, 9}},
      {DateTime::FromCivil(2000, 2, 28).AddDays(1), {2000, 2, 29, 0, 0, 0}},
      {DateTime::FromCivil(1900, 3, 1).AddDays(-1), {1900, 2, 28, 0, 0, 0}},
      {DateTime::FromCivil(1999, 12, 31, 23, 59, 59).AddSeconds(1), {2000, 1, 1, 0, 0, 0}},
      {zero.AddDays(-109205), {1601, 1, 1, 0, 0, 0}},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(Describe(c.civil));
    EXPECT_EQ(c.result.ToCivil(), c.civil);
  }
}

// Serials could not give this order: 06:00 on 1899-12-29 is -1.25, which is greater than the
// serial of 23:59:59 on the same day, almost -2.
TEST(DateTimeTest, OrdersBySecondsAcrossTheZeroDate) {
  const DateTime before = DateTime::FromSerial(-1.25);
  const DateTime zero = DateTime::FromCivil(1899, 12, 30);
  const DateTime after = DateTime::FromSerial(0.25);
  EXPECT_LT(before, zero);
  EXPECT_LT(zero, after);
  EXPECT_GT(after, before);
  EXPECT_LE(zero, DateTime::FromSecondsSinceZero(0));
  EXPECT_NE(before, after);
}

}  // namespace
}  // namespace k5
