#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/app_error.h"
#include "intake/task_file_records.h"

namespace k5 {

// The error a refused task file is logged with: number 0 and no description.
AppError TaskFileRefusal();

// The submitted name is one plain file name of the input queue folder: a single safe path
// part that holds no "\" or ":" either. It is taken literally, never as a pattern.
bool IsPlainTaskFileName(std::string_view fileName);

// A name from the file can become one folder level of the run folder.
bool CanBeFolderName(std::string_view name);

// The password is hexadecimal text of at least 17 characters that stands for some bytes
// (only digits and upper-case "A"-"F" count).
bool IsAcceptedPassword(std::string_view passwordHex);

// Raises TaskFileRefusal when the file may not be queued on this computer: SERVER or
// SUBSERVER names another computer (letter case aside; no name matches an unknown computer),
// TASKNAME, USER or DOMAIN cannot be a folder name, DOMAIN is one of the queue folder's own
// subfolders, TASKREPORTFILE cannot be a report name, or the text of a step (command, return
// code file, working folder, environment) holds a NUL, which would end it early for the step.
void CheckTaskFileRules(const TaskFileGeneral& general, const std::vector<TaskFileStep>& steps,
                        std::string_view computerName);

// Raises TaskFileRefusal when the password is refused.
void CheckTaskPassword(const TaskFileGeneral& general);

// The value of a tag as a whole number of the type that its readers use. A value that is no
// such number raises its conversion error, naming the tag (e.g. "MINRC of step 2") and the value.
int64_t ConvertTagNumber(std::string_view tag, std::string_view value, int64_t min, int64_t max);

template <typename Int>
Int ConvertTag(std::string_view tag, std::string_view value) {
  return static_cast<Int>(ConvertTagNumber(tag, value, std::numeric_limits<Int>::min(),
                                           std::numeric_limits<Int>::max()));
}

// SCHEDULEDTIME as "yyyy-mm-dd hh:mm:ss"; a text that is no date raises type mismatch naming
// the tag and the value.
std::string ConvertScheduledTime(std::string_view scheduledTime);

// TASKREPEAT, unchanged, when it reads as a repetition rule: the scheduler reads it at every
// tick. A count, hours or minutes section that is no number raises its conversion error.
std::string ValidTaskRepeat(std::string_view taskRepeat);

}  // namespace k5
