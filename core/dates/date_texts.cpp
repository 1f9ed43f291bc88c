/*
 * Turns dates into fixed-width text and reads such text back. Parsing trims blanks, walks the text
 * once with a small reader whose steps each report a match, and lets the date type judge the
 * resulting numbers. Text that does not fit raises a type mismatch.
 */
#include "core/dates/date_texts.h"

#include "core/text/app_error.h"
#include "core/text/number_text.h"

namespace k5 {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks a date text from left to right; each step reports whether it matched.
class DateTextReader final {
 public:
  explicit DateTextReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }

  // Takes at most `maxDigits` and leaves further digits for the next step to refuse: with a limit
  // of 2, "123" gives 12 and stops at "3". Digits stay consumed even when there are too few.
  bool Number(size_t minDigits, size_t maxDigits, int& out) {
    size_t count = 0;
    int value = 0;
    while (count < maxDigits && pos_ < text_.size() && IsDigit(text_[pos_])) {
      value = value * 10 + (text_[pos_++] - '0');
      ++count;
    }
    out = value;
    return count >= minDigits;
  }

  bool Char(char expected) {
    if (pos_ < text_.size() && text_[pos_] == expected) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Blanks() {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    return pos_ > start;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Seconds are optional, but a second colon demands them: "7:05" leaves the caller's second as it
// was, while "7:05:" fails.
bool ReadTime(DateTextReader& reader, DateTime::CivilTime& civil) {
  if (!reader.Number(1, 2, civil.hour) || !reader.Char(':') || !reader.Number(2, 2, civil.minute)) {
    return false;
  }
  return !reader.Char(':') || reader.Number(2, 2, civil.second);
}

}  // namespace

std::string FormatTimestamp(DateTime date) {
  const DateTime::CivilTime c = date.ToCivil();
  return FormatDateOnly(date) + " " + PadNumber(c.hour, 2) + ":" + PadNumber(c.minute, 2) + ":" +
         PadNumber(c.second, 2);
}

std::string FormatGeneralDate(DateTime date) { return FormatTimestamp(date); }

std::string FormatDateOnly(DateTime date) {
  const DateTime::CivilTime c = date.ToCivil();
  return PadNumber(c.year, 4) + "-" + PadNumber(c.month, 2) + "-" + PadNumber(c.day, 2);
}

DateTime ParseDateText(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  DateTextReader reader(trimmed);
  // A text with only a time keeps this date, so "7:05" becomes 1899-12-30 07:05:00.
  DateTime::CivilTime civil{1899, 12, 30, 0, 0, 0};
  bool matched = false;
  if (trimmed.find('-') == std::string_view::npos) {
    matched = ReadTime(reader, civil);
  } else {
    // After the day comes either the end or blanks and a time: "2024-3-5 7:05" matches,
    // "2024-3-5T7:05" does not.
    matched = reader.Number(4, 4, civil.year) && reader.Char('-') &&
              reader.Number(1, 2, civil.month) && reader.Char('-') &&
              reader.Number(1, 2, civil.day) &&
              (reader.AtEnd() || (reader.Blanks() && ReadTime(reader, civil)));
  }
  if (!matched || !reader.AtEnd()) throw AppError::TypeMismatch();
  // The reader only counts digits, so a month of 13 gets this far; an AppError from FromCivil
  // reaches the caller as the same type mismatch.
  try {
    return DateTime::FromCivil(civil.year, civil.month, civil.day, civil.hour, civil.minute,
                               civil.second);
  } catch (const AppError&) {
    throw AppError::TypeMismatch();
  }
}

}  // namespace k5
