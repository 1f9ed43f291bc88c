#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

// The day rules of a schedule as the day searches number them; any other rule text reads as
// every day.
enum class DayRuleCode : int {
  kEveryDay = 0,                   // "ED"
  kWorkingDays = 1,                // "WD", Monday to Friday
  kWorkingDaysExceptHolidays = 2,  // "WDH"
  kWeekend = 3,                    // "SS", Saturday and Sunday
  kWeekendAndHolidays = 4,         // "SSH"
};

DayRuleCode DayRuleCodeOf(std::string_view dayRule);

// The sections of a Repeat text as they stand: count (characters 1-4), month-day mask (5-35),
// weekday mask (36-42), interval hours (43-44) and minutes (45-46), day rule (47 to the end).
// A section past the end of a short text is short or empty.
struct RepeatSections {
  std::string_view count;
  std::string_view monthDays;
  std::string_view weekdays;
  std::string_view hours;
  std::string_view minutes;
  std::string_view dayRule;
};

RepeatSections SplitRepeat(std::string_view repeat);

// A task's repetition: how many runs a day, at which interval, on which days.
struct RepeatRule {
  static constexpr size_t kMonthDays = 31;
  static constexpr size_t kWeekdays = 7;

  int32_t count = 0;  // 0 or less: no count
  // Character k allows day k of the month (weekday k, Sunday = 1) when it is not a blank;
  // all blanks put no restriction.
  std::string monthDays = std::string(kMonthDays, ' ');
  std::string weekdays = std::string(kWeekdays, ' ');
  int32_t hours = 0;
  int32_t minutes = 0;
  std::string dayRule = "ED";

  bool MonthMaskInUse() const;
  bool WeekMaskInUse() const;
  bool MaskInUse() const { return MonthMaskInUse() || WeekMaskInUse(); }
  // Day 1 to 31; Sunday = 1 to Saturday = 7.
  bool AllowsMonthDay(int day) const;
  bool AllowsWeekday(int weekday) const;
  DayRuleCode RuleCode() const { return DayRuleCodeOf(dayRule); }
  // The time from one run to the next: the hours and minutes that are above 0.
  int64_t IntervalSeconds() const;
};

// Reads a Repeat text. A count, hours or minutes section that is no whole number raises its
// type mismatch or overflow error, with the section and the text named in the description.
RepeatRule ParseRepeat(std::string_view repeat);

// The Repeat text of the rule: four digits, the two masks, two digits each for hours and
// minutes, then the day rule. A count outside 0-9999, hours or minutes outside 0-99 or a mask
// of the wrong width raises an invalid-call error.
std::string FormatRepeat(const RepeatRule& rule);

}  // namespace k5
