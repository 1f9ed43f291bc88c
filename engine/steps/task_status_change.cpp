/*
 * Moves a task to a new status in the task store, and picks the timestamp and info file writes
 * that go with it from the base of that status. The status is written first, so a failure further
 * on leaves the task in its new status without the stamp.
 */
#include "engine/steps/task_status_change.h"

#include <exception>
#include <string>

#include "core/clock.h"
#include "core/dates/date_texts.h"
#include "core/folders/task_info_file.h"
#include "core/folders/task_report.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"

namespace k5 {

bool ChangeTaskStatus(QueueLists& lists, const ReportContext& report, std::string_view taskKey,
                      std::string_view oldStatus, std::string_view newStatus,
                      InfoFileWrite infoFile) {
  try {
    // The full texts are compared here but only the base is used below, so "Complete" to "Complete
    // - Cancelled" counts as a change and stamps End again.
    if (oldStatus == newStatus) return true;
    lists.WIN(kTaskStore, taskKey, field::kStatus, newStatus);
    const std::string_view base = BaseStatus(newStatus);
    // The info file is written before the stamp, so it still shows the previous one.
    if (base == status::kRunning) {
      WriteTaskInfoFile(report, taskKey);
      lists.WIN(kTaskStore, taskKey, field::kStart, FormatTimestamp(report.clock.Now()));
    } else if (base == status::kReady || base == status::kWaiting) {
      WriteTaskInfoFile(report, taskKey);
    } else if (base == status::kComplete) {
      // With kByCaller just the info file is left out; End is stamped either way.
      if (infoFile == InfoFileWrite::kNow) WriteTaskInfoFile(report, taskKey);
      lists.WIN(kTaskStore, taskKey, field::kEnd, FormatTimestamp(report.clock.Now()));
    }
    return true;
  } catch (const std::exception& error) {
    report.log.ServerLog("Error occurred while changing task's status(" + std::string(taskKey) +
                         ")!\n" + error.what());
    return false;
  }
}

}  // namespace k5
