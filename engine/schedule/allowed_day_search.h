#pragma once

#include <cstdint>

#include "core/dates/date_time.h"

namespace k5 {

class HolidayCalendar;
struct RepeatRule;

// DaysAhead when no day within kDaySearchLimit days passes the schedule's rules.
inline constexpr int32_t kNoAllowedDay = -9;
inline constexpr int32_t kDaySearchLimit = 366;

struct DayResult {
  int32_t DaysAhead = 0;  // from the start to the day found
  DateTime Day;
  bool Repeating = false;  // the schedule repeats at all
  bool Periodic = false;   // it repeats on a cycle of an interval or of days
};

// True when the day passes the day rule, the month-day mask and the weekday mask.
bool IsAllowedDay(DateTime day, const RepeatRule& repeat, const HolidayCalendar& holidays);

// The first allowed day from the start on, at the start's time of day, trying at most
// kDaySearchLimit days. With none, DaysAhead is kNoAllowedDay and Day the start plus
// kDaySearchLimit days.
DayResult FindNextAllowedDay(DateTime start, const RepeatRule& repeat,
                             const HolidayCalendar& holidays);

// The occurrence after one at `date`: the interval later, and a day later for days chosen by a
// mask without a count, then on the next allowed day. A rule that adds nothing gives `date`
// back with Repeating and Periodic false.
DayResult AdvanceOccurrence(DateTime date, const RepeatRule& repeat,
                            const HolidayCalendar& holidays);

}  // namespace k5
