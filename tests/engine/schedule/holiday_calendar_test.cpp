/*
 * Checks how the list of non-working days is split into fields and how HolidayCalendar answers
 * from it. The calendar tests write the list into a temporary queue, call Refresh and then ask
 * about single dates. IsHoliday answers from what the last Refresh read, so a change to the file
 * counts only after the next one.
 */
#include "engine/schedule/holiday_calendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dates/date_texts.h"
#include "core/files/queue_paths.h"
#include "engine/schedule/non_working_days_file.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_home.h"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// A comma, a carriage return or a line feed ends a field, and a carriage return with its line feed
// counts as one. A blank line between two items gives an empty field, while blanks alone or a
// final line break give none. An unclosed quote takes everything up to the end of the text.
TEST(NonWorkingDayFieldsTest, SplitsFieldsAsTheFileReadersTakeThem) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"\"2026-04-03\"\r\n\"2026-04-06\"\r\n", {"2026-04-03", "2026-04-06"}},
      {"2026-04-03\r\n", {"2026-04-03"}},
      {"   \"2026-04-03\"  \r\n", {"2026-04-03"}},
      // Whatever follows a closing quote up to the delimiter is dropped.
      {"\"2026-04-03\" x,2026-04-06\n", {"2026-04-03", "2026-04-06"}},
      {"a,b\rc", {"a", "b", "c"}},
      {"\"a, b\"\r\n\r\n\"c\"", {"a, b", "", "c"}},
      {"\"unclosed\r\n", {"unclosed\r\n"}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(ReadNonWorkingDayFields(c.text), ElementsAreArray(c.fields));
  }
}

class HolidayCalendarTest : public ::testing::Test {
 protected:
  HolidayCalendarTest() {
    // Folder names are appended directly, so the path must end with a slash.
    paths.CheckedQueuePath = home.root() + "/queue/";
    fs::create_directories(paths.CheckedQueuePath + "$JobQ");
  }

  // Writes the file with a modification time of its own, so a rewrite within the file
  // system's clock tick still counts as a change.
  void WriteNonWork(const std::string& bytes) {
    // The first write is stamped one second ahead of the clock, the second two, so that no two
    // writes in one test look alike.
    const std::string path = NonWorkingDaysPath(paths);
    test::WriteFileBytes(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++writes));
  }
  void UseFixture(const std::string& name) {
    WriteNonWork(test::ReadFileBytes(test::FixturePath("nonwork/" + name)));
  }
  bool Holiday(const std::string& date) const { return calendar.IsHoliday(ParseDateText(date)); }

  test::TempHome home;
  QueuePaths paths;
  // Built from paths before the constructor body has filled in the queue path, and it must stay
  // declared after paths, since members are initialised in that order.
  HolidayCalendar calendar{paths};
  int writes = 0;
};

TEST_F(HolidayCalendarTest, MarksEveryListedDayOfAnyYear) {
  UseFixture("holidays.dat");
  calendar.Refresh();
  struct Case {
    std::string date;
    bool holiday;
  };
  // The time of day plays no part, but the year does: 3 April is a holiday in 2026 and not in
  // 2025.
  const std::vector<Case> cases = {
      {"2026-04-03", true},
      {"2026-04-03 23:59:59", true},
      {"2026-04-04", false},
      {"2026-04-06 08:00", true},
      {"2026-12-25", true},
      {"2027-01-01", true},
      // Years far from the ones tested first still count.
      {"2030-05-01", true},
      {"2025-04-03", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(Holiday(c.date), c.holiday);
  }
}

TEST_F(HolidayCalendarTest, BadItemEndsTheListAndTheDaysBeforeItStay) {
  UseFixture("bad_item.dat");
  calendar.Refresh();
  EXPECT_TRUE(Holiday("2026-04-03"));
  // This day comes after the item that cannot be read.
  EXPECT_FALSE(Holiday("2026-04-06"));
  // The next refresh of the unchanged file leaves the list as it is.
  calendar.Refresh();
  EXPECT_TRUE(Holiday("2026-04-03"));
  EXPECT_FALSE(Holiday("2026-04-06"));
}

TEST_F(HolidayCalendarTest, ReadsTheFileAgainWhenItChangesOrGoes) {
  // A file that does not exist is no error and gives an empty list.
  calendar.Refresh();
  EXPECT_FALSE(Holiday("2026-04-03"));

  UseFixture("holidays.dat");
  calendar.Refresh();
  EXPECT_TRUE(Holiday("2026-04-03"));
  EXPECT_TRUE(Holiday("2026-12-25"));

  // Same size, other days: the modification time tells.
  WriteNonWork(
      "\"2026-04-07\"\r\n\"2026-04-08\"\r\n2026-12-24\r\n  \"2027-01-01\"\r\n\"2030-05-01\"\r\n");
  // The file has changed, but the old list holds until Refresh is called.
  EXPECT_TRUE(Holiday("2026-04-03"));
  calendar.Refresh();
  EXPECT_FALSE(Holiday("2026-04-03"));
  EXPECT_TRUE(Holiday("2026-04-07"));
  EXPECT_FALSE(Holiday("2026-12-25"));
  EXPECT_TRUE(Holiday("2026-12-24"));

  fs::remove(NonWorkingDaysPath(paths));
  calendar.Refresh();
  // Removing the file empties the list; the days read before are not kept.
  EXPECT_FALSE(Holiday("2026-04-07"));
}

}  // namespace
}  // namespace k5
