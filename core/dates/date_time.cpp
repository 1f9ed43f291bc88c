#include "core/dates/date_time.h"

#include <cmath>

#include "core/text/app_error.h"

namespace k5 {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPer400Years = 146097;
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

constexpr bool IsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int DaysInMonth(int64_t year, int month) {
  constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

// Days in the first `years` years of a 400-year cycle that starts with a year 1 (mod 400).
constexpr int64_t DaysInLeadingYears(int64_t years) {
  return 365 * years + years / 4 - years / 100 + years / 400;
}

constexpr int DaysBeforeMonth(int64_t year, int month) {
  int days = 0;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days;
}

// Days since 0001-01-01 for a year of 1 or later.
constexpr int64_t DayNumber(int year, int month, int day) {
  return DaysInLeadingYears(year - 1) + DaysBeforeMonth(year, month) + day - 1;
}

constexpr int64_t kZeroDayNumber = DayNumber(1899, 12, 30);

// Division rounding down, for days and times before the zero date; divisor > 0.
constexpr int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

constexpr int64_t FloorMod(int64_t value, int64_t divisor) {
  return value - FloorDiv(value, divisor) * divisor;
}

constexpr int64_t kMinSeconds = (DayNumber(kMinYear, 1, 1) - kZeroDayNumber) * kSecondsPerDay;
constexpr int64_t kMaxSeconds =
    (DayNumber(kMaxYear, 12, 31) - kZeroDayNumber + 1) * kSecondsPerDay - 1;

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// Inverse of DayNumber, valid for any day number, before year 1 too.
CivilDate FromDayNumber(int64_t dayNumber) {
  const int64_t cycles = FloorDiv(dayNumber, kDaysPer400Years);
  const int64_t inCycle = dayNumber - cycles * kDaysPer400Years;
  int64_t years = inCycle / 366;  // never past the answer; the loop walks up to it
  while (DaysInLeadingYears(years + 1) <= inCycle) ++years;
  CivilDate date{1 + years + 400 * cycles, 1, 1};
  int dayOfYear = static_cast<int>(inCycle - DaysInLeadingYears(years));
  while (dayOfYear >= DaysInMonth(date.year, date.month)) {
    dayOfYear -= DaysInMonth(date.year, date.month);
    ++date.month;
  }
  date.day = dayOfYear + 1;
  return date;
}

}  // namespace

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    throw AppError::InvalidCall();
  }
  const int64_t days = DayNumber(year, month, day) - kZeroDayNumber;
  return DateTime(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

DateTime DateTime::FromSerial(double serial) {
  // A first rough bound keeps the conversion to whole numbers defined.
  if (!(std::fabs(serial) < 1e8)) throw AppError::Overflow();
  // The whole part names the day and the fraction's size is the time, whatever the sign.
  const double days = std::trunc(serial);
  const int64_t timeOfDay = std::llround(std::fabs(serial - days) * kSecondsPerDay);
  const int64_t seconds = static_cast<int64_t>(days) * kSecondsPerDay + timeOfDay;
  if (seconds < kMinSeconds || seconds > kMaxSeconds) throw AppError::Overflow();
  return DateTime(seconds);
}

double DateTime::Serial() const {
  const int64_t days = FloorDiv(seconds_, kSecondsPerDay);
  const double fraction =
      static_cast<double>(FloorMod(seconds_, kSecondsPerDay)) / static_cast<double>(kSecondsPerDay);
  const double whole = static_cast<double>(days);
  return days < 0 ? whole - fraction : whole + fraction;
}

DateTime::CivilTime DateTime::ToCivil() const {
  const int64_t days = FloorDiv(seconds_, kSecondsPerDay);
  const int timeOfDay = static_cast<int>(FloorMod(seconds_, kSecondsPerDay));
  const CivilDate date = FromDayNumber(days + kZeroDayNumber);
  return {static_cast<int>(date.year), date.month,    date.day, timeOfDay / 3600,
          timeOfDay / 60 % 60,         timeOfDay % 60};
}

int DateTime::Weekday() const {
  // The zero date was a Saturday.
  const int64_t days = FloorDiv(seconds_, kSecondsPerDay);
  return static_cast<int>(FloorMod(days + 6, 7)) + 1;
}

DateTime DateTime::DateOnly() const {
  return DateTime(FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay);
}

DateTime DateTime::AddDays(int64_t days) const {
  return DateTime(seconds_ + days * kSecondsPerDay);
}

}  // namespace k5
