#pragma once

#include <string>

namespace k5 {

class QueueLists;
struct ReportContext;

// Closes a run that the server's last end cut short, as the load finds it ("Running",
// "Running - Hold" or "Running - Cancelling"): it lets go of its job slot, which the next run
// takes, its interrupted step ends "Complete - Cancelled", and the task becomes "Complete -
// Unfinished" (End stamped, info file rewritten). A step that cannot be found is logged; the
// run is closed all the same.
void CloseUnfinishedRun(QueueLists& lists, const ReportContext& report, const std::string& taskKey);

}  // namespace k5
