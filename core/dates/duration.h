#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

// CPU and running times split into whole units; hours, minutes, seconds and milliseconds are
// within their clock ranges when normalised, but nothing enforces it.
struct DurationParts {
  int16_t days = 0;
  int16_t hours = 0;
  int16_t minutes = 0;
  int16_t seconds = 0;
  int16_t milliseconds = 0;

  bool operator==(const DurationParts&) const = default;
};

// Readable form of reports and lists: "2 Days 03:04:05", "1 Day 01:01:01".
std::string FormatElapsedSeconds(int32_t seconds);

// Splits whole seconds into days, hours, minutes and seconds (division towards zero).
DurationParts SecondsToDuration(int32_t seconds);

// Whole seconds of the record, milliseconds dropped; 0 when the sum leaves 32 bits.
int32_t DurationToSeconds(const DurationParts& d);

// Stored form "d:HH:MM:SS:mmm".
std::string FormatDuration(const DurationParts& d);

// Reads the stored form; any part that does not convert gives the all-zero record.
DurationParts ParseDuration(std::string_view text);

// Sum with one carry per unit; a 16-bit overflow raises AppError::Overflow().
DurationParts AddDurations(const DurationParts& a, const DurationParts& b);

}  // namespace k5
