#include "engine/steps/release_dependants.h"

#include <string>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_status.h"
#include "core/text/ascii_case.h"

namespace k5 {

void ReleaseDependants(QueueLists& lists, std::string_view taskKey) {
  const std::string finished = lists.taskStore().Row(taskKey).Text();
  // The release writes "$" before the name, which takes the task out of this group: a later
  // run of the finished task finds only those that still wait.
  for (const StoreRow* dependant : lists.tasksByDependency().Rows(finished)) {
    const std::string& key = dependant->Key();
    if (BaseStatus(lists.GFL(kTaskStore, key, field::kStatus)) != status::kComplete &&
        !EqualIgnoringAsciiCase(dependant->Text(), finished)) {
      lists.WIN(kTaskStore, key, field::kDependency,
                "$" + lists.GFL(kTaskStore, key, field::kDependency));
    }
  }
}

}  // namespace k5
