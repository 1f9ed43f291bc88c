#pragma once

#include <string_view>

namespace k5 {

class QueueLists;
class ServerLogFile;
class SettingsStore;
struct QueuePaths;

// Keeps the newest CLF (default 10) run folders of the task's name and deletes the files
// and folders of older runs, unless the run is still a task of the queue or its folder holds
// ACTIVE.ACT. Only real six-digit folders directly in the name folder count; links are never
// followed. A CLF of 0 or less prunes nothing. An error other than a failed deletion is
// logged and gives false.
bool PruneRunFolders(const QueueLists& lists, const QueuePaths& paths,
                     const SettingsStore& settings, const ServerLogFile& log,
                     std::string_view taskKey);

}  // namespace k5
