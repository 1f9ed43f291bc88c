#include "intake/task_file_checks.h"

#include <algorithm>

#include "core/dates/date_texts.h"
#include "core/files/run_folder_path.h"
#include "core/folders/task_report.h"
#include "core/text/hex_text.h"
#include "core/text/number_text.h"
#include "engine/schedule/repeat_rule.h"

namespace k5 {

namespace {

constexpr const char* kSource = "K5Serv";
constexpr size_t kShortestPassword = 17;

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return upper;
}

bool NamesComputer(std::string_view name, std::string_view computerName) {
  return !computerName.empty() && UpperCase(name) == UpperCase(computerName);
}

// The error with the tag and its value named, so the log says which field was wrong.
AppError NamingTag(const AppError& error, std::string_view tag, std::string_view value) {
  return {error.Number(), error.Source(),
          error.Description() + " (" + std::string(tag) + " \"" + std::string(value) + "\")"};
}

// Both report files of a run take their names from it; only the folder is still unknown.
bool CanBeReportName(std::string_view name) {
  return TaskReportPath(".", name) && ActiveReportPath(".", name);
}

}  // namespace

AppError TaskFileRefusal() { return {0, kSource, ""}; }

bool CanBeFolderName(std::string_view name) {
  // A backslash and ":" stay refused too: clients take them for separators.
  return IsSafePathPart(name) && name.find_first_of("\\:") == std::string_view::npos;
}

bool IsPlainTaskFileName(std::string_view fileName) { return CanBeFolderName(fileName); }

bool IsAcceptedPassword(std::string_view passwordHex) {
  return passwordHex.size() >= kShortestPassword && !FromHexString(passwordHex).empty();
}

void CheckTaskFileRules(const TaskFileGeneral& general, std::string_view computerName) {
  const bool accepted =
      NamesComputer(general.server, computerName) &&
      NamesComputer(general.subServer, computerName) && CanBeFolderName(general.taskName) &&
      CanBeFolderName(general.user) && CanBeFolderName(general.domain) &&
      CanBeReportName(general.taskReportFile) && IsAcceptedPassword(general.password);
  if (!accepted) throw TaskFileRefusal();
}

int64_t ConvertTagNumber(std::string_view tag, std::string_view value, int64_t min, int64_t max) {
  try {
    return ParseWholeNumber(value, min, max);
  } catch (const AppError& error) {
    throw NamingTag(error, tag, value);
  }
}

std::string ConvertScheduledTime(std::string_view scheduledTime) {
  try {
    return FormatTimestamp(ParseDateText(scheduledTime));
  } catch (const AppError& error) {
    throw NamingTag(error, "SCHEDULEDTIME", scheduledTime);
  }
}

std::string ValidTaskRepeat(std::string_view taskRepeat) {
  ParseRepeat(taskRepeat);
  return std::string(taskRepeat);
}

}  // namespace k5
