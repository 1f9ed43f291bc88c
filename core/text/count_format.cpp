/*
 * Groups the digits of a count in thousands, with the locale's separator unless one is given.
 */
#include "core/text/count_format.h"

#include "platform/locale_numbers.h"

namespace k5 {

std::string FormatCount(int64_t count, std::string_view thousandsSeparator) {
  const bool negative = count < 0;
  // The lowest int64_t has no positive counterpart, so 1 is added before negating and again
  // afterwards: -1234 gives 1233, then 1234.
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(count + 1)) + 1 : static_cast<uint64_t>(count);
  const std::string digits = std::to_string(magnitude);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: "1234567" gets separators before its 2nd and 5th digits,
    // where 6 and 3 remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.append(thousandsSeparator);
    grouped += digits[i];
  }
  return negative ? "-" + grouped : grouped;
}

std::string FormatBigCount(int64_t count, std::string_view thousandsSeparator) {
  return FormatCount(count, thousandsSeparator);
}

std::string FormatCount(int64_t count) {
  return FormatCount(count, platform::ThousandsSeparator());
}

std::string FormatBigCount(int64_t count) {
  return FormatBigCount(count, platform::ThousandsSeparator());
}

}  // namespace k5
