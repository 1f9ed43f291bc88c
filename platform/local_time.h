#pragma once

namespace k5::platform {

// Wall-clock time in the user's time zone; month 1..12, second 0..59.
struct LocalCivilTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

LocalCivilTime LocalNow();

}  // namespace k5::platform
