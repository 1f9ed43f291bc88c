/*
 * Holds the non-working days in memory and reloads them when the file's path, presence, time or
 * size differs from the last load. Lookups use only what the last Refresh loaded, and before the
 * first one no day is a holiday.
 */
#include "engine/schedule/holiday_calendar.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/dates/date_texts.h"
#include "core/text/app_error.h"
#include "engine/schedule/non_working_days_file.h"

namespace k5 {

namespace {

std::set<DateTime> ReadDays(const std::string& path) {
  std::set<DateTime> days;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& field : ReadNonWorkingDayFields(text)) {
    try {
      // The time of day is dropped here and in IsHoliday, so any time on a listed day matches.
      days.insert(ParseDateText(field).DateOnly());
    } catch (const AppError&) {
      break;
    }
  }
  return days;
}

}  // namespace

HolidayCalendar::FileStamp HolidayCalendar::StampOf(const std::string& path) {
  FileStamp stamp;
  stamp.path = path;
  std::error_code error;
  stamp.exists = std::filesystem::is_regular_file(path, error);
  if (stamp.exists) {
    stamp.modified = std::filesystem::last_write_time(path, error);
    stamp.size = std::filesystem::file_size(path, error);
  }
  return stamp;
}

void HolidayCalendar::Refresh() {
  // The stamp is taken before the reading, so a file changed in between differs from it at the
  // next Refresh.
  FileStamp stamp = StampOf(NonWorkingDaysPath(paths_));
  if (loaded_ == stamp) return;
  days_ = stamp.exists ? ReadDays(stamp.path) : std::set<DateTime>{};
  loaded_ = std::move(stamp);
}

bool HolidayCalendar::IsHoliday(DateTime date) const { return days_.contains(date.DateOnly()); }

}  // namespace k5
