/*
 * Creates and removes the marker file in a run folder. Both ways get the path from
 * FileInRunFolder, so a symbolic link among the folder's levels stops them. Writing hands its
 * error to the caller, while deleting logs the failure and gives false.
 */
#include "core/folders/active_marker.h"

#include <exception>
#include <filesystem>
#include <string>

#include "core/files/run_folder_path.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "platform/atomic_file.h"

namespace k5 {

std::error_code WriteActiveMarker(std::string_view runFolder) {
  const auto marker = FileInRunFolder(runFolder, kActiveMarkerName);
  if (!marker) return std::make_error_code(std::errc::invalid_argument);
  const int code = platform::WriteFileAtomically(*marker, "Active Task\r\n");
  return std::error_code(code, std::generic_category());
}

bool DeleteActiveMarker(const QueueLists& lists, const ServerLogFile& log,
                        std::string_view taskKey) {
  // Declared outside the try so that the log line can use them; the path is still empty if the
  // field lookup throws.
  std::string path;
  std::string description;
  try {
    const std::string runFolder = lists.GFL(kTaskStore, taskKey, field::kRF);
    const auto marker = FileInRunFolder(runFolder, kActiveMarkerName);
    // A refused path is put together here just for the log; nothing is deleted through it.
    path = marker.value_or(runFolder + "/" + std::string(kActiveMarkerName));
    std::error_code error;
    if (!marker) {
      description = "The task has no run folder.";
    } else if (std::filesystem::remove(path, error)) {
      return true;
    } else {
      // remove gives false without setting an error when the file is missing, so that case needs
      // its own code to get a fitting message.
      description =
          (error ? error : std::make_error_code(std::errc::no_such_file_or_directory)).message();
    }
  } catch (const std::exception& error) {
    description = error.what();
  }
  log.ServerLog("Error occurred while deleting \"" + path + "\"!\r\n" + description);
  return false;
}

}  // namespace k5
