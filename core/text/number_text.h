#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/text/app_error.h"

namespace k5 {

// Parses a whole number the way every stored field is converted at its point of use:
// surrounding blanks are ignored, a sign may lead, and a decimal fraction is rounded
// halves to even. A text that is no number raises type mismatch; one outside the
// range of the target type raises overflow.
int64_t ParseWholeNumber(std::string_view text, int64_t min, int64_t max);

template <typename Int>
Int ParseWhole(std::string_view text) {
  return static_cast<Int>(
      ParseWholeNumber(text, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

// True when ParseWhole<Int> would succeed.
bool IsWholeNumberText(std::string_view text, int64_t min, int64_t max);

// Rounds halves to even; a value outside the range raises overflow.
int64_t RoundHalfEven(double value, int64_t min, int64_t max);

template <typename Int>
Int RoundHalfEven(double value) {
  return static_cast<Int>(
      RoundHalfEven(value, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

// Writes the value with at least `width` digits, zero-padded, the sign first ("-05").
std::string PadNumber(int64_t value, int width);

}  // namespace k5
