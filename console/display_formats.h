#pragma once

#include <string>
#include <string_view>

namespace k5 {

// The text a task-list cell shows for the value stored in the task store. Counts are grouped
// with the separator; times read "yyyy-mm-dd hh:mm:ss". "CurRepeat" shows the next run time,
// which depends on the whole row, so the list computes it itself (NextRunTimeText) and this
// passes it through. A value that does not convert for its format raises AppError.
std::string TaskCellText(std::string_view fieldKey, std::string_view stored,
                         std::string_view thousandsSeparator);

// The same for a step-list cell and the value stored in the step store.
std::string StepCellText(std::string_view fieldKey, std::string_view stored,
                         std::string_view thousandsSeparator);

}  // namespace k5
