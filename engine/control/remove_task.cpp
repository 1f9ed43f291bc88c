#include <exception>
#include <string>
#include <vector>

#include "core/active_marker.h"
#include "core/prune_run_folders.h"
#include "core/queue_lists.h"
#include "core/server_log.h"
#include "core/store.h"
#include "core/store_fields.h"
#include "core/task_status.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/engine_context.h"
#include "engine/task_status_change.h"

namespace k5 {

bool StepControl::RemoveTask(const std::string& taskKey, bool prune) {
  try {
    QueueLists& lists = engine_.lists;
    const ReportContext& report = engine_.report;
    ChangeTaskStatus(lists, report, taskKey,
                     BaseStatus(lists.GFL(kTaskStore, taskKey, field::kStatus)), status::kRemoved);

    // From the last row, so that the rows still to visit keep their positions.
    Store& steps = lists.stepStore();
    for (int position = steps.RowCount(); position >= 1; --position) {
      const std::string stepKey = steps.RowAt(position).Key();
      if (lists.GFL(kStepStore, stepKey, field::kParent) == taskKey) steps.RemoveRow(stepKey);
    }

    DeleteActiveMarker(lists, report.log, taskKey);
    if (prune) PruneRunFolders(lists, engine_.paths, engine_.settings, report.log, taskKey);
    lists.taskStore().RemoveRow(taskKey);
    return true;
  } catch (const std::exception& error) {
    engine_.report.log.ServerLog(control::ErrorEntry(
        "Error occurred while removing the task form the queue(", taskKey, error));
    return false;
  }
}

}  // namespace k5
