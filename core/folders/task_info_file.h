#pragma once

#include <string>
#include <string_view>

namespace k5 {

class QueueLists;
struct ReportContext;

// Rewrites Info.v4i in the task's run folder, in one piece: eleven labelled lines that sum
// the run up for people and client programs. A failure is logged and gives false.
bool WriteTaskInfoFile(const ReportContext& context, std::string_view taskKey);

// Appends one line: the label filled with "." to 20 characters, ": ", the value, CRLF.
void WriteInfoLine(std::string& file, std::string_view label, std::string_view value);

// "Never" for a finished task or a repetition that has ended, else the next or scheduled
// run time; "Unknown" when a stored time does not convert.
std::string NextRunTimeText(const QueueLists& lists, std::string_view taskKey);

}  // namespace k5
