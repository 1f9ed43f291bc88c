#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/locale_numbers.h"

namespace k5 {

class ClassTable;
class Clock;
class JobSlots;
class QueueLists;
class ServerLogFile;

// What the report operations read and write. The separator groups the counts; tests fix it.
struct ReportContext {
  const QueueLists& lists;
  const ClassTable& classes;
  JobSlots& slots;
  const ServerLogFile& log;
  const Clock& clock;
  std::string thousandsSeparator = platform::ThousandsSeparator();
};

// Passed as the position of WriteTaskReport and WriteActiveReport: at the end of the file.
inline constexpr int64_t kReportEnd = -1;

// The run folder's report file, report name & ".txt", and its working copy "Active-" & report
// name & ".txt"; none when the report name cannot be a file name.
std::optional<std::string> TaskReportPath(std::string_view runFolder, std::string_view jobReport);
std::optional<std::string> ActiveReportPath(std::string_view runFolder, std::string_view jobReport);

// Builds the block of the task (isStep false) or step status and writes it: appended to the
// report file when slot < 0, else into that slot's active report at the 1-based byte
// position pos (kReportEnd: at its end). `detail` is the step number for step blocks and the
// text of "Data" blocks. False for a status without a block and on any error, which is
// logged; a "Data" block with no text writes nothing and gives true.
bool WriteTaskReport(const ReportContext& context, std::string_view taskKey,
                     std::string_view status, bool isStep, std::string_view detail, int slot,
                     int64_t pos);

// Appends the text and CRLF to the task's report file, created when missing.
bool AppendToTaskReport(const ReportContext& context, std::string_view text,
                        std::string_view taskKey);

// Writes the text as it stands (no line end) into the open active report of the slot.
bool WriteActiveReport(const ReportContext& context, std::string_view text, int slot, int64_t pos);

// Rewrites the task's report file as the slot's active report plus one CRLF.
bool CopyTaskReport(const ReportContext& context, int slot, std::string_view taskKey);

// The time from one "yyyy-mm-dd hh:mm:ss" text to another as FormatElapsedSeconds writes it;
// "0 Days 0:00:00" when either is empty. A text that is no date raises type mismatch.
std::string ElapsedText(std::string_view fromText, std::string_view toText);

}  // namespace k5
