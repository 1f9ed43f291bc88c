#pragma once

#include <string_view>

namespace k5 {

class QueueLists;

// Marks the dependency of every unfinished task that waits for this task's name as satisfied
// ("$" before the name). Names compare without regard to letter case; a later run of the same
// task is never released by its predecessor. Errors reach the caller.
void ReleaseDependants(QueueLists& lists, std::string_view taskKey);

}  // namespace k5
