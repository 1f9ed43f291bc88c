/*
 * Checks the folding of a full status text to one of five base statuses.
 */
#include "core/store/task_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k5 {
namespace {

// Five characters are enough and four are not: "Compl" gives Complete, "Runn" gives Removed. The
// comparison respects case and leading blanks, and whatever matches none of the beginnings becomes
// Removed, the empty text included.
TEST(TaskStatusTest, BaseStatusFoldsByTheFirstFiveCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Waiting", "Waiting"},
      {"Ready", "Ready"},
      {"Running", "Running"},
      {"Complete", "Complete"},
      {"Removed", "Removed"},
      {"Running - Cancelling", "Running"},
      {"Running - Hold", "Running"},
      {"Complete - Cancelled", "Complete"},
      {"Complete - Unfinished", "Complete"},
      {"Waiting - Hold", "Waiting"},
      {"Ready - Hold", "Ready"},
      {"Compl", "Complete"},
      {"Runn", "Removed"},
      {"waiting", "Removed"},
      {"ready - hold", "Removed"},
      {"running", "Removed"},
      {"complete", "Removed"},
      {"removed", "Removed"},
      {" Ready", "Removed"},
      {"", "Removed"},
  };
  for (const auto& [taskStatus, base] : cases) {
    // The quotes make a leading blank or an empty text visible in the failure message.
    EXPECT_EQ(BaseStatus(taskStatus), base) << '"' << taskStatus << '"';
  }
}

}  // namespace
}  // namespace k5
