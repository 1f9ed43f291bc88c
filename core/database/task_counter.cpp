/*
 * Hands out task numbers in a circle and tests whether a number is still held in the store or on
 * disk.
 */
#include "core/database/task_counter.h"

#include <filesystem>
#include <system_error>

#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/store/queue_lists.h"
#include "core/store/task_keys.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"

namespace k5 {

int32_t TaskCounter::TakeNextTaskNumber(const std::function<bool(int32_t)>& inUse) {
  int32_t candidate = last_;
  // One try per possible number: from 999998 it tests 999999, then 1 and upwards, ending at 999998
  // itself.
  for (int32_t tries = 0; tries < kHighestTaskNumber; ++tries) {
    if (candidate >= kHighestTaskNumber || candidate < 0) candidate = 0;
    ++candidate;
    if (!inUse(candidate)) {
      last_ = candidate;
      return candidate;
    }
  }
  throw AppError::Overflow();
}

bool TaskNumberInUse(const QueueLists& lists, const QueuePaths& paths, std::string_view domain,
                     std::string_view userName, std::string_view taskName, int32_t number) {
  if (lists.ListItemExists(kTaskStore, TaskKey(number, taskName))) return true;
  const auto folder =
      RunFolderPath(paths.QueuePath, domain, userName, taskName, PadNumber(number, 6));
  std::error_code ignored;
  // The link itself is looked at, not its target, so even a dangling link at that path holds the
  // number.
  return folder && std::filesystem::exists(std::filesystem::symlink_status(*folder, ignored));
}

}  // namespace k5
