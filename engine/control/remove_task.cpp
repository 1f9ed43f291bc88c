/*
 * Takes a batch of tasks out of the queue in three passes: each task is given the removed status,
 * then the steps of all tasks that took it leave the step store together, then each task loses its
 * active marker, on request its run folders, and its row. A task that fails the first pass is left
 * out of the later ones while the others go on. The result is true only if no pass logged an
 * error, and the queue database is not saved here.
 */
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/folders/active_marker.h"
#include "core/folders/prune_run_folders.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/rows_by_field.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "engine/control/step_control.h"
#include "engine/control/step_control_helpers.h"
#include "engine/steps/engine_context.h"
#include "engine/steps/task_status_change.h"

namespace k5 {

namespace {

constexpr std::string_view kRemoveError = "Error occurred while removing the task form the queue(";

}  // namespace

bool StepControl::RemoveTasks(const std::vector<std::string>& taskKeys, bool prune) {
  QueueLists& lists = engine_.lists;
  const ReportContext& report = engine_.report;
  // Returns false so that a handler can log and clear the result in one statement.
  const auto logged = [&](const std::string& taskKey, const std::exception& error) {
    report.log.ServerLog(control::ErrorEntry(kRemoveError, taskKey, error));
    return false;
  };
  bool removedAll = true;
  std::unordered_set<std::string> leaving;
  for (const std::string& taskKey : taskKeys) {
    try {
      ChangeTaskStatus(lists, report, taskKey,
                       BaseStatus(lists.GFL(kTaskStore, taskKey, field::kStatus)),
                       status::kRemoved);
      // Reached only when the status change did not throw, so the set holds just the tasks that
      // may go on.
      leaving.insert(taskKey);
    } catch (const std::exception& error) {
      removedAll = logged(taskKey, error);
    }
  }
  // True for an empty request, false when every status change failed.
  if (leaving.empty()) return removedAll;

  try {
    Store& steps = lists.stepStore();
    // These point at rows in the store, so no step row may be removed between collecting them and
    // the RemoveRows call.
    std::vector<const StoreRow*> leavingSteps;
    for (const std::string& taskKey : leaving) {
      const std::vector<const StoreRow*> taskSteps = lists.stepsByTask().Rows(taskKey);
      leavingSteps.insert(leavingSteps.end(), taskSteps.begin(), taskSteps.end());
    }
    steps.RemoveRows(leavingSteps);
  } catch (const std::exception& error) {
    // The steps go in a single call, so its failure is logged for every task in the set, and all
    // their rows stay in the task store.
    for (const std::string& taskKey : leaving) logged(taskKey, error);
    return false;
  }

  // In the order given, as each used to leave on its own.
  for (const std::string& taskKey : taskKeys) {
    if (!leaving.contains(taskKey)) continue;
    try {
      DeleteActiveMarker(lists, report.log, taskKey);
      if (prune) PruneRunFolders(lists, engine_.paths, engine_.settings, report.log, taskKey);
      // The row goes last: the calls above get only the key and the lists to find the task by, and
      // if one of them throws, the row is still there.
      lists.taskStore().RemoveRow(taskKey);
    } catch (const std::exception& error) {
      removedAll = logged(taskKey, error);
    }
  }
  return removedAll;
}

}  // namespace k5
