/*
 * Turns the text stored for a task or step field into the text its list cell shows. Both entry
 * points compare the field key with the ones they know, convert the stored text to a number or a
 * date and format it with the caller's locale. A key that matches none passes its text through
 * unchanged. Nothing is kept between calls.
 */
#include "console/display_formats.h"

#include <cstdint>

#include "console/locale_dates.h"
#include "core/dates/date_texts.h"
#include "core/dates/duration.h"
#include "core/store/store_fields.h"
#include "core/text/count_format.h"
#include "core/text/number_text.h"
#include "engine/steps/cpu_priority_text.h"

namespace k5 {

namespace {

// I/O counts are read as fixed-point numbers with four decimals, whose whole part reaches
// this far.
constexpr int64_t kFixedPointWholeMax = 922'337'203'685'477;

// The stored number is not divided here, so it has to be in kilobytes already.
std::string Kilobytes(std::string_view stored, std::string_view separator) {
  return FormatCount(ParseWhole<int64_t>(stored), separator) + " KB";
}

// The bounds are the largest 64-bit integer divided by 10,000, without its fraction, on both sides
// of zero.
std::string IoCount(std::string_view stored, std::string_view separator) {
  return FormatBigCount(ParseWholeNumber(stored, -kFixedPointWholeMax, kFixedPointWholeMax),
                        separator);
}

}  // namespace

std::string TaskCellText(std::string_view fieldKey, std::string_view stored,
                         const DisplayLocale& locale) {
  const std::string_view thousandsSeparator = locale.thousandsSeparator;
  if (fieldKey == field::kCPU) return CpuPriorityText(ParseWhole<uint8_t>(stored));
  // Going through a number drops leading zeros; unlike the counts below, it gets no thousands
  // separator.
  if (fieldKey == field::kQueuePriority) return std::to_string(ParseWhole<int32_t>(stored));
  if (fieldKey == field::kPeakMem) return Kilobytes(stored, thousandsSeparator);
  if (fieldKey == field::kUnits)
    return FormatCount(ParseWhole<int64_t>(stored), thousandsSeparator);
  if (fieldKey == field::kIO) return IoCount(stored, thousandsSeparator);
  if (fieldKey == field::kMaxRunTime) {
    // Stored with leading zeros; no limit is the value 0.
    const int32_t seconds = ParseWhole<int32_t>(stored);
    // Stored "00000" therefore shows Unlimited, while "00090" is formatted as 90 seconds.
    return seconds == 0 ? "Unlimited" : FormatElapsedSeconds(seconds);
  }
  if (fieldKey == field::kSchTime || fieldKey == field::kSubTime) {
    return LocaleDateTimeText(ParseDateText(stored), locale.dates).toStdString();
  }
  return std::string(stored);
}

std::string StepCellText(std::string_view fieldKey, std::string_view stored,
                         const DisplayLocale& locale) {
  const std::string_view thousandsSeparator = locale.thousandsSeparator;
  if (fieldKey == field::kSPeakMem) return Kilobytes(stored, thousandsSeparator);
  if (fieldKey == field::kSUnits) {
    return FormatCount(ParseWhole<int64_t>(stored), thousandsSeparator);
  }
  if (fieldKey == field::kSIO) return IoCount(stored, thousandsSeparator);
  return std::string(stored);
}

}  // namespace k5
