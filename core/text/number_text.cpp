#include "core/text/number_text.h"

#include <cmath>

namespace k5 {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class Outcome { kOk, kNotANumber, kOverflow };

// Parses into `out`; rounding of a fraction is halves to even.
Outcome Parse(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Magnitude limit for the sign at hand; accumulating beyond it is an overflow.
  uint64_t limit = static_cast<uint64_t>(max);
  if (negative) limit = min < 0 ? static_cast<uint64_t>(-(min + 1)) + 1 : 0;
  uint64_t magnitude = 0;
  bool anyDigit = false;
  bool tooLarge = false;
  for (; i < end && IsDigit(text[i]); ++i) {
    anyDigit = true;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (tooLarge || magnitude > limit / 10 || (magnitude == limit / 10 && digit > limit % 10)) {
      tooLarge = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  // Rounding of the fraction: above one half rounds up, exactly one half goes to even.
  int fractionVerdict = 0;  // -1 below half, 0 exactly half, 1 above half
  bool anyFraction = false;
  if (i < end && text[i] == '.') {
    ++i;
    if (i < end && IsDigit(text[i])) {
      anyFraction = true;
      const char first = text[i++];
      bool restNonZero = false;
      for (; i < end && IsDigit(text[i]); ++i) restNonZero = restNonZero || text[i] != '0';
      if (first > '5' || (first == '5' && restNonZero)) {
        fractionVerdict = 1;
      } else if (first == '5') {
        fractionVerdict = 0;
      } else {
        fractionVerdict = -1;
      }
    }
    anyDigit = anyDigit || anyFraction;
  }
  if (!anyDigit || i != end) return Outcome::kNotANumber;
  if (tooLarge) return Outcome::kOverflow;
  if (anyFraction && (fractionVerdict == 1 || (fractionVerdict == 0 && magnitude % 2 == 1))) {
    if (magnitude == limit) return Outcome::kOverflow;
    ++magnitude;
  }
  if (negative) {
    out = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
  } else {
    out = static_cast<int64_t>(magnitude);
  }
  return Outcome::kOk;
}

}  // namespace

int64_t ParseWholeNumber(std::string_view text, int64_t min, int64_t max) {
  int64_t value = 0;
  switch (Parse(text, min, max, value)) {
    case Outcome::kOk:
      return value;
    case Outcome::kNotANumber:
      throw AppError::TypeMismatch();
    case Outcome::kOverflow:
      break;
  }
  throw AppError::Overflow();
}

bool IsWholeNumberText(std::string_view text, int64_t min, int64_t max) {
  int64_t value = 0;
  return Parse(text, min, max, value) == Outcome::kOk;
}

int64_t RoundHalfEven(double value, int64_t min, int64_t max) {
  // nearbyint follows the default rounding mode, which is to nearest, ties to even.
  const double rounded = std::nearbyint(value);
  // 2^63 is the first double past every int64 value.
  if (std::isnan(rounded) || rounded < static_cast<double>(min) ||
      rounded > static_cast<double>(max) || rounded >= 9223372036854775808.0) {
    throw AppError::Overflow();
  }
  return static_cast<int64_t>(rounded);
}

std::string PadNumber(int64_t value, int width) {
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  }
  return negative ? "-" + digits : digits;
}

}  // namespace k5
