#include "intake/task_file_checks.h"

#include <algorithm>

#include "core/dates/date_texts.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/task_report.h"
#include "core/text/ascii_case.h"
#include "core/text/hex_text.h"
#include "core/text/number_text.h"
#include "engine/schedule/repeat_rule.h"

namespace k5 {

namespace {

constexpr const char* kSource = "K5Serv";
constexpr size_t kShortestPassword = 17;

bool NamesComputer(std::string_view name, std::string_view computerName) {
  return !computerName.empty() && AsciiUpper(name) == AsciiUpper(computerName);
}

// The error with the tag and its value named, so the log says which field was wrong.
AppError NamingTag(const AppError& error, std::string_view tag, std::string_view value) {
  return {error.Number(), error.Source(),
          error.Description() + " (" + std::string(tag) + " \"" + std::string(value) + "\")"};
}

// The names, before ".txt", of the run folder's own files that a report could land on, and
// of those that a client could take for the report.
constexpr std::string_view kRunFolderFileNames[] = {"Info", "ACTIVE", "Original Task File",
                                                    "K5SubmitUser$", "Diag1"};

// "Step" and a number: the output file of a step.
bool IsStepOutputName(std::string_view upperName) {
  constexpr std::string_view kStep = "STEP";
  if (!upperName.starts_with(kStep) || upperName.size() == kStep.size()) return false;
  return upperName.substr(kStep.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The report file of a run may be named so: it can name both report files, and neither lands on
// another file of the run folder.
bool CanBeReportName(std::string_view name) {
  // Both report files of a run take their names from it; only the folder is still unknown.
  if (!TaskReportPath(".", name) || !ActiveReportPath(".", name)) return false;
  // Letter case aside, as a queue on a shared folder may see it.
  const std::string upper = AsciiUpper(name);
  if (IsStepOutputName(upper)) return false;
  return std::none_of(std::begin(kRunFolderFileNames), std::end(kRunFolderFileNames),
                      [&upper](std::string_view file) { return AsciiUpper(file) == upper; });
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

void CheckTaskFileRules(const TaskFileGeneral& general, const std::vector<TaskFileStep>& steps,
                        std::string_view computerName) {
  const bool stepTextsWhole = std::none_of(steps.begin(), steps.end(), [](const TaskFileStep& s) {
    return HoldsNul(s.command) || HoldsNul(s.fileRc) || HoldsNul(s.workingDirectory) ||
           HoldsNul(s.environment);
  });
  const bool accepted = NamesComputer(general.server, computerName) &&
                        NamesComputer(general.subServer, computerName) &&
                        CanBeFolderName(general.taskName) && CanBeFolderName(general.user) &&
                        CanBeFolderName(general.domain) && !IsQueueSubfolderName(general.domain) &&
                        CanBeReportName(general.taskReportFile) && stepTextsWhole;
  if (!accepted) throw TaskFileRefusal();
}

void CheckTaskPassword(const TaskFileGeneral& general) {
  if (!IsAcceptedPassword(general.password)) throw TaskFileRefusal();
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
