#pragma once

namespace k5 {

class Clock;
class MessageBoxes;
class ServerLogFile;
class SettingsStore;
struct QueuePaths;

// Sets QueuePath from the ServPath setting, always with its trailing slash. True when the
// setting names an existing folder that can be the queue folder (IsQueueFolderPath).
bool LoadQueuePath(QueuePaths& paths, const SettingsStore& settings, MessageBoxes& boxes,
                   const ServerLogFile& log);

// Makes sure the queue folder (QueuePath) and its $InQ, $JobQ, $JobR and $Data subfolders
// exist, reads ServPathSetting and writes it into $JobQ/QPath. On failure the operator sees
// a critical message, the log gets the same text, and the result is false.
bool CheckQueueFolders(QueuePaths& paths, const SettingsStore& settings, MessageBoxes& boxes,
                       const ServerLogFile& log, const Clock& clock);

}  // namespace k5
