/*
 * Prepares the queue folder in two steps that share one QueuePaths. LoadQueuePath fills QueuePath,
 * and CheckQueueFolders then builds the folders below it and records the ServPath setting in
 * $JobQ/QPath, so the load has to come first. Exceptions are caught in both and reach the operator
 * and the log through ShowAndLog.
 */
#include "core/folders/queue_folder.h"

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include "core/console_view.h"
#include "core/files/folder_probes.h"
#include "core/files/queue_paths.h"
#include "core/folders/task_folder.h"
#include "core/log/server_log.h"
#include "core/startup/settings_keys.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

void ShowAndLog(std::string_view text, MessageBoxes& boxes, const ServerLogFile& log) {
  boxes.ShowMessage(text, MessageIcon::kCritical);
  log.ServerLog(text);
}

// The queue folder comes first because CreateTaskFolder makes a single level. The subfolder name
// is joined without a separator, so queueFolder must end in a slash. The first failure stops the
// loop and leaves the folders made so far.
bool MakeQueueFolders(const std::string& queueFolder, const ServerLogFile& log,
                      const Clock& clock) {
  if (!CreateTaskFolder(queueFolder, log, clock)) return false;
  for (const std::string_view subfolder : kQueueSubfolders) {
    if (!CreateTaskFolder(queueFolder + std::string(subfolder), log, clock)) return false;
  }
  return true;
}

}  // namespace

bool LoadQueuePath(QueuePaths& paths, const SettingsStore& settings, MessageBoxes& boxes,
                   const ServerLogFile& log) {
  try {
    paths.QueuePath = AddTrailingSlash(ReadSetting(settings, setting::kServPath));
    // An unusable path gives false without a message, and QueuePath keeps the rejected value.
    return IsQueueFolderPath(paths.QueuePath) && FolderExists(paths.QueuePath);
  } catch (const std::exception& error) {
    ShowAndLog(std::string("Error occurred while trying to get server path!\n") + error.what(),
               boxes, log);
    return false;
  }
}

bool CheckQueueFolders(QueuePaths& paths, const SettingsStore& settings, MessageBoxes& boxes,
                       const ServerLogFile& log, const Clock& clock) {
  std::string description;
  try {
    const std::string queueFolder = AddTrailingSlash(paths.QueuePath);
    if (MakeQueueFolders(queueFolder, log, clock)) {
      paths.ServPathSetting = ReadSetting(settings, setting::kServPath);
      // With an empty or missing ServPath folder, description stays empty and the message ends
      // after the path.
      if (!paths.ServPathSetting.empty() && FolderExists(paths.ServPathSetting)) {
        const int code = platform::WriteFileAtomically(queueFolder + "$JobQ/QPath",
                                                       paths.ServPathSetting + "\r\n");
        if (code == 0) return true;
        description = std::generic_category().message(code);
      }
    }
  } catch (const std::exception& error) {
    description = error.what();
  }
  ShowAndLog("Error occurred while doing directory check!\nPath: \"" + paths.ServPathSetting +
                 "\"\n" + description,
             boxes, log);
  return false;
}

}  // namespace k5
