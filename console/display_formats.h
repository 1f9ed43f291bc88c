#pragma once

#include <QLocale>
#include <string>
#include <string_view>

namespace k5 {

// What the shown texts take from the user's locale.
struct DisplayLocale {
  // Groups the digits of counts.
  std::string thousandsSeparator;
  // Its short date and long time show the lists' dates and times.
  QLocale dates;
};

// The text a task-list cell shows for the value stored in the task store. Counts are grouped
// with the separator; times show in the locale's short date and long time, for display only.
// "CurRepeat" shows the next run time, which depends on the whole row, so the list computes
// it itself (NextRunTimeText) and this passes it through. A value that does not convert for
// its format raises AppError.
std::string TaskCellText(std::string_view fieldKey, std::string_view stored,
                         const DisplayLocale& locale);

// The same for a step-list cell and the value stored in the step store.
std::string StepCellText(std::string_view fieldKey, std::string_view stored,
                         const DisplayLocale& locale);

}  // namespace k5
