#pragma once

#include <string>
#include <string_view>

#include "core/dates/date_time.h"

namespace k5 {

// "yyyy-mm-dd hh:mm:ss", 24-hour clock.
std::string FormatTimestamp(DateTime date);

// The general date-time text of logs, reports and markers. It is the same fixed text as
// FormatTimestamp, so files read alike in every locale.
std::string FormatGeneralDate(DateTime date);

// "yyyy-mm-dd".
std::string FormatDateOnly(DateTime date);

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm", "yyyy-mm-dd hh:mm:ss" or a time alone "hh:mm[:ss]"
// (on the zero date); month, day and hour may have one digit, surrounding blanks are ignored.
// Any other text, or a date that does not exist, raises AppError::TypeMismatch().
DateTime ParseDateText(std::string_view text);

}  // namespace k5
