/*
 * Converts running times between a count of seconds, a record of 16-bit units and text, and adds
 * two records. FormatElapsedSeconds splits its count through SecondsToDuration, while
 * ParseDuration reads back what FormatDuration writes. Failures show in different ways:
 * AddDurations raises, but DurationToSeconds gives 0 and ParseDuration an all-zero record, so a
 * caller cannot tell those two results from a real zero.
 */
#include "core/dates/duration.h"

#include "core/text/app_error.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerMinute = 60;

// The builtin computes the exact sum and reports whether it fits the 16-bit target, so 32767 + 1
// raises instead of wrapping to -32768.
int16_t Add16(int16_t a, int16_t b) {
  int16_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw AppError::Overflow();
  return sum;
}

// Takes whole units of `size` from `value` while it reaches that size, once only.
void CarryOnce(int16_t& value, int16_t size, int16_t& next) {
  // One carry is enough for normalised input: 59 + 59 plus a carried 1 is 119, which leaves 59. A
  // larger excess stays, so 130 seconds become one minute and 70 seconds.
  if (value >= size) {
    value = static_cast<int16_t>(value - size);
    next = Add16(next, 1);
  }
}

// Up to `count` characters from `from`; empty when `from` lies past the end.
std::string_view Part(std::string_view text, size_t from, size_t count) {
  // substr raises std::out_of_range for a start past the end, which ParseDuration's handler for
  // AppError would not catch.
  return from < text.size() ? text.substr(from, count) : std::string_view{};
}

}  // namespace

std::string FormatElapsedSeconds(int32_t seconds) {
  const DurationParts d = SecondsToDuration(seconds);
  return std::to_string(d.days) + (d.days == 1 ? " Day " : " Days ") + PadNumber(d.hours, 2) + ":" +
         PadNumber(d.minutes, 2) + ":" + PadNumber(d.seconds, 2);
}

DurationParts SecondsToDuration(int32_t seconds) {
  DurationParts d;
  int32_t rest = seconds;
  // The cast loses nothing, as the largest 32-bit count gives 24855 days. A negative count puts
  // the sign on the parts: -90 becomes -1 minute and -30 seconds.
  d.days = static_cast<int16_t>(rest / kSecondsPerDay);
  rest -= d.days * kSecondsPerDay;
  d.hours = static_cast<int16_t>(rest / kSecondsPerHour);
  rest -= d.hours * kSecondsPerHour;
  d.minutes = static_cast<int16_t>(rest / kSecondsPerMinute);
  rest -= d.minutes * kSecondsPerMinute;
  d.seconds = static_cast<int16_t>(rest);
  return d;
}

int32_t DurationToSeconds(const DurationParts& d) {
  // Every product and partial sum must stay in 32 bits, as the stored counts always have.
  const int32_t terms[][2] = {{d.days, kSecondsPerDay},
                              {d.hours, kSecondsPerHour},
                              {d.minutes, kSecondsPerMinute},
                              {d.seconds, 1}};
  int32_t total = 0;
  for (const auto& [count, size] : terms) {
    int32_t product = 0;
    // 24855 days 03:14:07 is 2147483647 and still fits; one second more gives 0.
    if (__builtin_mul_overflow(count, size, &product) ||
        __builtin_add_overflow(total, product, &total)) {
      return 0;
    }
  }
  return total;
}

std::string FormatDuration(const DurationParts& d) {
  return std::to_string(d.days) + ":" + PadNumber(d.hours, 2) + ":" + PadNumber(d.minutes, 2) +
         ":" + PadNumber(d.seconds, 2) + ":" + PadNumber(d.milliseconds, 3);
}

DurationParts ParseDuration(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  // Only the first colon is looked for; the later separators are skipped by position.
  try {
    DurationParts d;
    // In "2:03:04:05:006" the colon is at 1, so the parts start at 2, 5, 8 and 11. The days may
    // have any width, but a one-digit hour would shift the later parts.
    d.days = ParseWhole<int16_t>(text.substr(0, colon));
    d.hours = ParseWhole<int16_t>(Part(text, colon + 1, 2));
    d.minutes = ParseWhole<int16_t>(Part(text, colon + 4, 2));
    d.seconds = ParseWhole<int16_t>(Part(text, colon + 7, 2));
    d.milliseconds = ParseWhole<int16_t>(Part(text, colon + 10, 3));
    return d;
  } catch (const AppError&) {
    return {};
  }
}

DurationParts AddDurations(const DurationParts& a, const DurationParts& b) {
  DurationParts sum;
  sum.days = Add16(a.days, b.days);
  sum.hours = Add16(a.hours, b.hours);
  sum.minutes = Add16(a.minutes, b.minutes);
  sum.seconds = Add16(a.seconds, b.seconds);
  sum.milliseconds = Add16(a.milliseconds, b.milliseconds);
  // Smallest unit first, so that a carry can travel upwards: 23:59:59.999 plus one millisecond
  // ends as one day exactly. In the reverse order the seconds would be left at 60.
  CarryOnce(sum.milliseconds, 1000, sum.seconds);
  CarryOnce(sum.seconds, 60, sum.minutes);
  CarryOnce(sum.minutes, 60, sum.hours);
  CarryOnce(sum.hours, 24, sum.days);
  return sum;
}

}  // namespace k5
