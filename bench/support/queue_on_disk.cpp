/*
 * Lays a generated queue out on disk and can later put its database folder back. The QueueOnDisk
 * constructor makes the run folders, saves the database and writes the settings in turn, throwing
 * at the first failure, so a constructed object has all three. UnchangedDatabase copies the data
 * folder when it is made and restores that copy when it goes, holding only paths and no reference
 * to the queue.
 */
#include "bench/support/queue_on_disk.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/database/database_files.h"
#include "core/folders/run_folders.h"
#include "core/startup/settings_keys.h"
#include "core/store/queue_lists.h"
#include "platform/ini_settings_store.h"

namespace k5::bench {

QueueOnDisk::QueueOnDisk(int32_t taskCount, QueueShape shape)
    : queue_(taskCount, shape), queuePath_(queue_.server().paths().QueuePath) {
  Server& server = queue_.server();
  const Store& tasks = server.lists().taskStore();
  // Rows count from 1, so the last one is RowCount() itself.
  for (int32_t position = 1; position <= tasks.RowCount(); ++position) {
    if (!EnsureTaskFolders(server.reportContext(), server.paths(), tasks.RowAt(position).Key())) {
      throw std::runtime_error("a run folder was not made");
    }
  }
  if (!queue_.engine().SaveQueueDatabase()) throw std::runtime_error("the queue was not saved");
  platform::IniSettingsStore settings(home().settingsFile());
  // The pairs hold the addresses of the setting keys, hence *key below; WriteSetting returns 0 on
  // success.
  for (const auto& [key, value] :
       {std::pair{&setting::kServPath, queuePath()}, std::pair{&setting::kStartQ, std::string("0")},
        std::pair{&setting::kTIQH, std::string(kKeepFinishedHours)}}) {
    if (WriteSetting(settings, *key, value) != 0) {
      throw std::runtime_error("the settings file was not written");
    }
  }
}

int64_t QueueOnDisk::DatabaseBytes() const {
  int64_t bytes = 0;
  for (const std::string_view name : {kJobsFileName, kStepsFileName}) {
    bytes += static_cast<int64_t>(std::filesystem::file_size(dataPath() + std::string(name)));
  }
  return bytes;
}

UnchangedDatabase::UnchangedDatabase(const QueueOnDisk& queue) : dataPath_(queue.dataPath()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "k5data.XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern names the real folder from here on.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  kept_ = pattern + "/data";
  std::filesystem::copy(dataPath_, kept_, std::filesystem::copy_options::recursive);
}

UnchangedDatabase::~UnchangedDatabase() {
  // A destructor must not throw, so the calls below take an error code and carry on after a
  // failure.
  std::error_code ignored;
  std::filesystem::remove_all(dataPath_, ignored);
  // The folder is removed first because copy, without an overwrite option, fails on files that
  // exist; this also drops files added since the copy was taken.
  std::filesystem::copy(kept_, dataPath_, std::filesystem::copy_options::recursive, ignored);
  std::filesystem::remove_all(std::filesystem::path(kept_).parent_path(), ignored);
}

}  // namespace k5::bench
