/*
 * Tests a day against a schedule's day rule and masks, and searches forward for the next day that
 * passes. An advance first moves the date by the rule's interval or by a day, then hands it to the
 * search, which puts one day after another through the same test. No state is kept between calls,
 * and holidays are seen as the calendar last loaded them.
 */
#include "engine/schedule/allowed_day_search.h"

#include "engine/schedule/holiday_calendar.h"
#include "engine/schedule/repeat_rule.h"

namespace k5 {

namespace {

constexpr int kSunday = 1;
constexpr int kSaturday = 7;

bool PassesDayRule(DateTime day, DayRuleCode rule, const HolidayCalendar& holidays) {
  const int weekday = day.Weekday();
  const bool weekend = weekday == kSunday || weekday == kSaturday;
  switch (rule) {
    case DayRuleCode::kEveryDay:
      return true;
    case DayRuleCode::kWorkingDays:
      return !weekend;
    case DayRuleCode::kWorkingDaysExceptHolidays:
      return !weekend && !holidays.IsHoliday(day);
    case DayRuleCode::kWeekend:
      return weekend;
    case DayRuleCode::kWeekendAndHolidays:
      return weekend || holidays.IsHoliday(day);
  }
  return true;
}

}  // namespace

bool IsAllowedDay(DateTime day, const RepeatRule& repeat, const HolidayCalendar& holidays) {
  return PassesDayRule(day, repeat.RuleCode(), holidays) &&
         (!repeat.MonthMaskInUse() || repeat.AllowsMonthDay(day.ToCivil().day)) &&
         (!repeat.WeekMaskInUse() || repeat.AllowsWeekday(day.Weekday()));
}

DayResult FindNextAllowedDay(DateTime start, const RepeatRule& repeat,
                             const HolidayCalendar& holidays) {
  const bool masked = repeat.MaskInUse();
  const bool interval = repeat.IntervalSeconds() > 0;
  // Day 0 is the start itself, so a start that is already allowed comes back unchanged with
  // DaysAhead 0.
  for (int32_t ahead = 0; ahead < kDaySearchLimit; ++ahead) {
    const DateTime day = start.AddDays(ahead);
    if (IsAllowedDay(day, repeat, holidays)) {
      return {ahead, day, masked || repeat.count > 0 || interval, masked || interval};
    }
  }
  return {kNoAllowedDay, start.AddDays(kDaySearchLimit), false, masked};
}

DayResult AdvanceOccurrence(DateTime date, const RepeatRule& repeat,
                            const HolidayCalendar& holidays) {
  const int64_t interval = repeat.IntervalSeconds();
  // A mask without a count moves on a day, or the search would find the same day again. With no
  // interval, a Monday-only mask goes from Monday to Tuesday, and the search then stops six days
  // on, at the next Monday.
  const bool nextDay = repeat.count < 1 && repeat.MaskInUse();
  if (interval == 0 && !nextDay) return {0, date, false, false};
  DateTime next = date.AddSeconds(interval);
  if (nextDay) next = next.AddDays(1);
  return FindNextAllowedDay(next, repeat, holidays);
}

}  // namespace k5
