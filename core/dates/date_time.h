#pragma once

#include <compare>
#include <cstdint>

namespace k5 {

// Local civil time, proleptic Gregorian, as whole seconds since the zero date
// 1899-12-30 00:00:00. It carries no time zone: every date the server keeps is local.
class DateTime final {
 public:
  struct CivilTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;

    bool operator==(const CivilTime&) const = default;
  };

  // The zero date.
  DateTime() = default;

  // Raises AppError::InvalidCall() unless the year is 100..9999, the day exists in its month
  // and the time of day is on the clock.
  static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0);
  static DateTime FromSecondsSinceZero(int64_t seconds) { return DateTime(seconds); }

  // Classic day count: whole days since the zero date plus the fraction of the day. Before the
  // zero date the fraction still counts forward from midnight, so -1.25 is 1899-12-29 06:00.
  // FromSerial rounds to the nearest second and raises AppError::Overflow() outside the years
  // 100..9999.
  static DateTime FromSerial(double serial);
  double Serial() const;

  CivilTime ToCivil() const;
  // Sunday = 1 .. Saturday = 7.
  int Weekday() const;
  // Midnight of the same day.
  DateTime DateOnly() const;

  DateTime AddSeconds(int64_t seconds) const { return DateTime(seconds_ + seconds); }
  DateTime AddDays(int64_t days) const;

  int64_t SecondsSinceZero() const { return seconds_; }

  auto operator<=>(const DateTime&) const = default;
  bool operator==(const DateTime&) const = default;

 private:
  explicit DateTime(int64_t seconds) : seconds_(seconds) {}

  int64_t seconds_ = 0;
};

}  // namespace k5
