/*
 * Converts between the fixed-position Repeat text and the rule the day searches work with. Parsing
 * cuts the text into sections by offset and turns three of them into numbers, while formatting
 * checks the widths and joins the sections in the same order. The mask tests and the interval are
 * worked out from the rule's fields at each call.
 */
#include "engine/schedule/repeat_rule.h"

#include "core/text/app_error.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

// Offsets count from 0 and each builds on the one before: month days at 4, weekdays at 35, hours
// at 42, minutes at 44, day rule at 46.
constexpr size_t kCountStart = 0;
constexpr size_t kCountWidth = 4;
constexpr size_t kMonthDaysStart = kCountStart + kCountWidth;
constexpr size_t kWeekdaysStart = kMonthDaysStart + RepeatRule::kMonthDays;
constexpr size_t kHoursStart = kWeekdaysStart + RepeatRule::kWeekdays;
constexpr size_t kNumberWidth = 2;
constexpr size_t kMinutesStart = kHoursStart + kNumberWidth;
constexpr size_t kDayRuleStart = kMinutesStart + kNumberWidth;

// Like the classic Mid$: whatever of the range the text holds.
std::string_view Section(std::string_view text, size_t start, size_t width) {
  // substr throws when the start lies past the end, so a short text is answered with an empty
  // section first.
  if (start >= text.size()) return {};
  return text.substr(start, width);
}

// "Not exactly all blanks": a mask of another width is in use too.
bool InUse(const std::string& mask, size_t width) {
  return mask.size() != width || mask.find_first_not_of(' ') != std::string::npos;
}

// A character past the end of a mask is no blank, as the classic Mid$ comparison saw it.
bool Allows(const std::string& mask, int position) {
  if (position < 1) return false;
  const auto index = static_cast<size_t>(position - 1);
  // Position 31 reads index 30; in a mask of 10 characters that index is past the end, and the day
  // is allowed.
  return index >= mask.size() || mask[index] != ' ';
}

int32_t ParseSection(std::string_view section, std::string_view what, std::string_view repeat) {
  try {
    return ParseWhole<int32_t>(section);
  } catch (const AppError& error) {
    // The number and source are kept, so a caller can still tell one kind of error from another by
    // them.
    throw AppError(error.Number(), error.Source(),
                   error.Description() + " (the " + std::string(what) + " \"" +
                       std::string(section) + "\" of Repeat \"" + std::string(repeat) + "\")");
  }
}

std::string FixedNumber(int32_t value, int32_t max, size_t width) {
  // The limit keeps the number within its section, since a fifth digit in the count would shift
  // all that follows.
  if (value < 0 || value > max) throw AppError::InvalidCall();
  return PadNumber(value, static_cast<int>(width));
}

}  // namespace

DayRuleCode DayRuleCodeOf(std::string_view dayRule) {
  // The match is exact, so "wd" or "WD " falls through to every day.
  if (dayRule == "WD") return DayRuleCode::kWorkingDays;
  if (dayRule == "WDH") return DayRuleCode::kWorkingDaysExceptHolidays;
  if (dayRule == "SS") return DayRuleCode::kWeekend;
  if (dayRule == "SSH") return DayRuleCode::kWeekendAndHolidays;
  return DayRuleCode::kEveryDay;
}

// The sections are views into the given text and are valid only as long as it is.
RepeatSections SplitRepeat(std::string_view repeat) {
  return {Section(repeat, kCountStart, kCountWidth),
          Section(repeat, kMonthDaysStart, RepeatRule::kMonthDays),
          Section(repeat, kWeekdaysStart, RepeatRule::kWeekdays),
          Section(repeat, kHoursStart, kNumberWidth),
          Section(repeat, kMinutesStart, kNumberWidth),
          Section(repeat, kDayRuleStart, std::string_view::npos)};
}

bool RepeatRule::MonthMaskInUse() const { return InUse(monthDays, kMonthDays); }
bool RepeatRule::WeekMaskInUse() const { return InUse(weekdays, kWeekdays); }
bool RepeatRule::AllowsMonthDay(int day) const { return Allows(monthDays, day); }
bool RepeatRule::AllowsWeekday(int weekday) const { return Allows(weekdays, weekday); }

int64_t RepeatRule::IntervalSeconds() const {
  int64_t seconds = 0;
  // Widening before the multiplication keeps large hours from overflowing. 1 hour and 30 minutes
  // give 3600 + 1800 = 5400 seconds; parts of 0 or less add nothing.
  if (hours > 0) seconds += int64_t{hours} * 3600;
  if (minutes > 0) seconds += int64_t{minutes} * 60;
  return seconds;
}

RepeatRule ParseRepeat(std::string_view repeat) {
  const RepeatSections sections = SplitRepeat(repeat);
  RepeatRule rule;
  rule.count = ParseSection(sections.count, "repeat count", repeat);
  rule.hours = ParseSection(sections.hours, "interval hours", repeat);
  rule.minutes = ParseSection(sections.minutes, "interval minutes", repeat);
  // Both masks are whole once the minutes parsed.
  rule.monthDays = sections.monthDays;
  rule.weekdays = sections.weekdays;
  rule.dayRule = sections.dayRule;
  return rule;
}

std::string FormatRepeat(const RepeatRule& rule) {
  // The masks sit between fixed offsets, so one of another width would make the text read back
  // wrongly. The day rule comes last and may have any length.
  if (rule.monthDays.size() != RepeatRule::kMonthDays ||
      rule.weekdays.size() != RepeatRule::kWeekdays) {
    throw AppError::InvalidCall();
  }
  // Count 3, blank masks, 1 hour, 30 minutes and "ED" give "0003", 38 blanks, "0130" and "ED".
  return FixedNumber(rule.count, 9999, kCountWidth) + rule.monthDays + rule.weekdays +
         FixedNumber(rule.hours, 99, kNumberWidth) + FixedNumber(rule.minutes, 99, kNumberWidth) +
         rule.dayRule;
}

}  // namespace k5
