#pragma once

#include <string_view>

namespace k5 {

class QueueLists;
struct ReportContext;

// Writes a task's new status and keeps its timestamps and info file in step: a status that
// begins a run ("Running") rewrites the info file, then stamps Start; a queued one ("Ready",
// "Waiting") rewrites the info file; any "Complete" status rewrites the info file, then stamps
// End; "Removed" writes the status alone. Nothing is written when `oldStatus` equals
// `newStatus` exactly. False only after an error, which is logged; what was written stays.
//
// Written through here: "Ready" (schedule due), "Running" (first step of a run), "Complete",
// "Complete - Cancelled", "Complete - Unfinished" (load after a crash) and "Removed". Written
// directly: "Waiting" of a new row, the " - Hold" suffixes and "Running - Cancelling".
// The end of a run leaves the info file to its caller, which writes it once the report is whole:
// a client that reads the info file's "Complete" then finds the whole report.
enum class InfoFileWrite { kNow, kByCaller };

bool ChangeTaskStatus(QueueLists& lists, const ReportContext& report, std::string_view taskKey,
                      std::string_view oldStatus, std::string_view newStatus,
                      InfoFileWrite infoFile = InfoFileWrite::kNow);

}  // namespace k5
