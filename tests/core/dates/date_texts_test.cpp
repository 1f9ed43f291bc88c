/*
 * Checks the conversion between DateTime values and their text forms, in both directions, and the
 * texts that must be refused. The tables sit at the edges: years 100 and 9999, leap days, and
 * dates before the serial day zero, 1899-12-30.
 */
#include "core/dates/date_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/app_error.h"

namespace k5 {
namespace {

struct FormatCase {
  DateTime date;
  std::string timestamp;
  std::string dateOnly;
};

TEST(DateTextsTest, FormatsTimestampAndDate) {
  // For negative serials the fraction still counts forward within the day: -1.25 is one day before
  // 1899-12-30, at a quarter of the day, so 1899-12-29 06:00.
  const std::vector<FormatCase> cases = {
      {DateTime::FromCivil(2014, 3, 5, 19, 8, 9), "2014-03-05 19:08:09", "2014-03-05"},
      {DateTime::FromCivil(2014, 3, 5, 7, 8, 9), "2014-03-05 07:08:09", "2014-03-05"},
      {DateTime::FromSerial(-1.25), "1899-12-29 06:00:00", "1899-12-29"},
      {DateTime::FromCivil(1601, 1, 1), "1601-01-01 00:00:00", "1601-01-01"},
      {DateTime::FromCivil(100, 1, 1), "0100-01-01 00:00:00", "0100-01-01"},
      {DateTime::FromCivil(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59", "9999-12-31"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.timestamp);
    EXPECT_EQ(FormatTimestamp(c.date), c.timestamp);
    EXPECT_EQ(FormatDateOnly(c.date), c.dateOnly);
  }
}

struct ParseCase {
  std::string text;
  DateTime date;
};

// Month, day and hour may have one digit, and blanks around the text are ignored. A time without a
// date falls on day zero, 1899-12-30.
TEST(DateTextsTest, ParsesDateTimeAndTimeForms) {
  const std::vector<ParseCase> cases = {
      {"2014-03-05", DateTime::FromCivil(2014, 3, 5)},
      {"2014-3-5", DateTime::FromCivil(2014, 3, 5)},
      {"2014-03-05 19:08", DateTime::FromCivil(2014, 3, 5, 19, 8)},
      {"2014-03-05 19:08:09", DateTime::FromCivil(2014, 3, 5, 19, 8, 9)},
      {"2014-03-05 7:08:09", DateTime::FromCivil(2014, 3, 5, 7, 8, 9)},
      {"  2014-03-05 19:08:09\t", DateTime::FromCivil(2014, 3, 5, 19, 8, 9)},
      {"2000-02-29", DateTime::FromCivil(2000, 2, 29)},
      {"1601-01-01 00:00:00", DateTime::FromCivil(1601, 1, 1)},
      {"9999-12-31 23:59:59", DateTime::FromCivil(9999, 12, 31, 23, 59, 59)},
      {"19:08", DateTime::FromCivil(1899, 12, 30, 19, 8)},
      {" 7:08:09 ", DateTime::FromCivil(1899, 12, 30, 7, 8, 9)},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDateText(c.text), c.date);
  }
}

TEST(DateTextsTest, FormattedTimestampReadsBack) {
  // A time before day zero is the delicate case, because whole days count backwards while the time
  // of day counts forward.
  const DateTime date = DateTime::FromCivil(1899, 12, 29, 6, 30, 15);
  EXPECT_EQ(ParseDateText(FormatTimestamp(date)), date);
}

TEST(DateTextsTest, RejectsOtherTextsAndInvalidDatesWithTypeMismatch) {
  // Minutes and seconds need two digits, unlike the hour, and the year needs four and must be at
  // least 100. Text left over after a complete time is refused too.
  const std::vector<std::string> cases = {
      "",
      "   ",
      "abc",
      "2014-02-30",
      "2014-13-01",
      "2014-00-10",
      "0099-12-31",
      "14-03-05",
      "2014-003-05",
      "2014/03/05",
      "2014-03",
      "2014-03-05T19:08",
      "2014-03-05 19",
      "2014-03-05 19:8",
      "2014-03-05 25:00",
      "2014-03-05 19:60",
      "2014-03-05 19:08:60",
      "2014-03-05 19:08:9",
      "2014-03-05 19:08:09:10",
      "2014-03-05 19:08:09 x",
      "19",
      "24:00",
      "19:08:",
      "-19:08",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    try {
      ParseDateText(text);
      // Reached when nothing was thrown; without it, an accepted text would pass unnoticed, since
      // the check sits in the catch block.
      ADD_FAILURE() << "accepted";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), kErrTypeMismatch);
    }
  }
}

}  // namespace
}  // namespace k5
