#include "core/folders/prune_run_folders.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files/folder_probes.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/active_marker.h"
#include "core/folders/run_folders.h"
#include "core/log/server_log.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "platform/subfolders.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

constexpr size_t kRunFolderNameLength = 6;  // "000000"

bool IsRunFolderName(std::string_view name) {
  return name.size() == kRunFolderNameLength &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsRealFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// The run folders of the name folder, oldest first; links and other names do not count. Every
// import walks them, and a name's folders pile up, so each costs one status only.
std::vector<platform::Subfolder> ListRunFolders(const std::string& nameFolder) {
  std::vector<platform::Subfolder> folders;
  if (const int code = platform::ListSubfolders(nameFolder, IsRunFolderName, folders)) {
    throw std::runtime_error(std::generic_category().message(code));
  }
  std::sort(folders.begin(), folders.end(),
            [](const platform::Subfolder& a, const platform::Subfolder& b) {
              return a.lastWriteNs != b.lastWriteNs ? a.lastWriteNs < b.lastWriteNs
                                                    : a.name < b.name;
            });
  return folders;
}

// True when the name folder may hold a run folder that is no task of the queue: only such a
// folder can go. Mostly every run of a name is still queued, and then this one read of the
// folder spares a status of each. A folder that cannot be read says yes, so that the walk
// that follows meets the error.
bool AnyRunLeftTheQueue(const QueueLists& lists, const std::string& nameFolder,
                        const std::string& taskName) {
  const Store& tasks = lists.taskStore();
  std::string taskKey;
  const auto leftTheQueue = [&](std::string_view name) {
    if (!IsRunFolderName(name)) return false;
    taskKey.assign(name).append("-").append(taskName);
    return !tasks.HasRow(taskKey);
  };
  bool found = false;
  return platform::MayHoldSubfolder(nameFolder, leftTheQueue, found) != 0 || found;
}

// The files directly in the folder, then the folder itself; a folder that still holds
// anything stays, and failures are ignored.
void DeleteRunFolder(const fs::path& folder) {
  if (!IsRealFolder(folder)) return;
  std::error_code error;
  std::vector<fs::path> files;
  for (fs::directory_iterator entries(folder, error); !error && entries != fs::directory_iterator();
       entries.increment(error)) {
    if (!IsRealFolder(entries->path())) files.push_back(entries->path());
  }
  for (const fs::path& file : files) fs::remove(file, error);
  fs::remove(folder, error);
}

}  // namespace

bool PruneRunFolders(const QueueLists& lists, const QueuePaths& paths,
                     const SettingsStore& settings, const ServerLogFile& log,
                     std::string_view taskKey) {
  std::string lastMarker;
  try {
    const int64_t keep = ReadWholeSetting(settings, setting::kCLF);
    if (keep <= 0) return true;
    const std::string taskName = lists.taskStore().Row(taskKey).Text();
    const std::string domain = lists.GFL(kTaskStore, taskKey, field::kDomain);
    const std::string userName = lists.GFL(kTaskStore, taskKey, field::kUserName);
    const auto nameFolder = TaskNameFolderPath(paths.QueuePath, domain, userName, taskName);
    if (!nameFolder) {
      const NamedPart parts[] = {
          {"domain name", domain}, {"user name", userName}, {"task name", taskName}};
      throw std::runtime_error(RefusedPathText(parts));
    }

    if (!AnyRunLeftTheQueue(lists, *nameFolder, taskName)) return true;
    const std::vector<platform::Subfolder> folders = ListRunFolders(*nameFolder);
    if (static_cast<int64_t>(folders.size()) <= keep) return true;
    const size_t oldest = folders.size() - static_cast<size_t>(keep);
    for (size_t i = 0; i < oldest; ++i) {
      const std::string& name = folders[i].name;
      if (lists.ListItemExists(kTaskStore, name + "-" + taskName)) continue;
      const std::string runFolder = *nameFolder + "/" + name;
      lastMarker = *FileInFolder(runFolder, kActiveMarkerName);
      if (!FindFirstName(lastMarker).empty()) continue;
      DeleteRunFolder(runFolder);
    }
    return true;
  } catch (const std::exception& error) {
    log.ServerLog("Error occurred clearing project folder! (" + std::string(taskKey) + ")\n" +
                  lastMarker + "\n" + error.what());
    return false;
  }
}

}  // namespace k5
