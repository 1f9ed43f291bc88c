#include "engine/steps/release_dependants.h"

#include <string>

#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/store/task_sets.h"
#include "core/store/task_status.h"

namespace k5 {

namespace {

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

void ReleaseDependants(QueueLists& lists, std::string_view taskKey) {
  Store& tasks = lists.taskStore();
  const std::string finished = AsciiUpper(tasks.Row(taskKey).Text());
  // Only an unfinished task can be released; the release writes no status, so the set stays.
  for (const StoreRow* unfinished : lists.taskSets().Unfinished()) {
    const StoreRow& row = *unfinished;
    const std::string& key = row.Key();
    const std::string dependency = lists.GFL(kTaskStore, key, field::kDependency);
    const std::string taskStatus = lists.GFL(kTaskStore, key, field::kStatus);
    if (BaseStatus(taskStatus) != status::kComplete && AsciiUpper(dependency) == finished &&
        AsciiUpper(row.Text()) != finished) {
      lists.WIN(kTaskStore, key, field::kDependency, "$" + dependency);
    }
  }
}

}  // namespace k5
