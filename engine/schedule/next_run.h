#pragma once

#include <cstdint>

#include "core/dates/date_time.h"

namespace k5 {

class HolidayCalendar;
struct RepeatRule;

// RepCount when the schedule has no allowed day left.
inline constexpr int32_t kNoMoreRunsCount = -9;

struct RunResult {
  DateTime NewSchTime;
  DateTime NewCurRepeat;  // the next occurrence; the zero date when none follows
  int32_t RepCount = 0;   // the due run's ordinal within its day's series
  bool DueNow = false;
  bool MoreRuns = true;
};

// Decides a waiting task's schedule at `now`: whether it runs now, its next occurrence and
// whether any follows. Nothing is decided before the stored next occurrence `curRepeat`.
// A one-time schedule is due whenever its time has passed; an occurrence of a repeating one
// runs only within its grace (900 s, or for an interval of minutes alone six times the minutes
// and at least 30 s, within the same calendar year) and is passed over after it. A count with
// neither an interval nor a mask runs once, like a one-time schedule. An occurrence after
// which none follows within a year still runs when due, as the last; a day's count used up
// with no allowed day within a year moves the series to the day a year on.
//
// The walk to the latest occurrence skips each day's run of equal steps in one go, so it takes
// a few passes per calendar day from `schTime` to `now`, and a single one when every day is
// allowed; each day search tries at most a year of days.
RunResult ComputeNextRun(DateTime curRepeat, DateTime schTime, const RepeatRule& repeat,
                         DateTime now, const HolidayCalendar& holidays);

}  // namespace k5
