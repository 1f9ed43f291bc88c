/*
 * Creates single folder levels and marks them with a small dated file. CreateTaskFolder takes an
 * existing marker as proof that the work is done; otherwise it creates the folder if needed,
 * confirms that it is a folder, and has WriteFolderMarker add the marker.
 */
#include "core/folders/task_folder.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/clock.h"
#include "core/dates/date_texts.h"
#include "core/files/folder_probes.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/log/clipped_text.h"
#include "core/log/server_log.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

void LogCreationError(const ServerLogFile& log, const std::string& folder,
                      const std::error_code& error) {
  // The path may be a client's, of any length.
  log.ServerLog("Error occurred while creating folder!\n\nPath: " + ClippedText(folder) + "\n\n" +
                error.message());
}

// One level, 0700 whatever the umask says.
std::error_code MakePrivateFolder(const std::string& folder) {
  std::error_code error;
  // If the directory already exists, create_directory gives false without an error. Its
  // permissions then stay as they are and the call counts as a success.
  if (fs::create_directory(folder, error)) {
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  return error;
}

}  // namespace

bool CreateTaskFolder(std::string_view path, const ServerLogFile& log, const Clock& clock) {
  std::string folder(path);
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!folder.empty()) {
    // Returning here keeps the creation time in the marker from being overwritten.
    const auto marker = FileInFolder(folder, kFolderMarkerName);
    if (marker && !FindFirstName(*marker).empty()) return true;
  }
  if (FindFirstName(folder).empty()) {
    if (const std::error_code error = MakePrivateFolder(folder)) {
      LogCreationError(log, folder, error);
      return false;
    }
  }
  // Catches a name that is already taken by something other than a folder. An existing folder
  // without a marker passes and receives one.
  if (!FolderExists(folder)) {
    LogCreationError(log, folder, std::make_error_code(std::errc::not_a_directory));
    return false;
  }
  // A failed marker write does not fail the creation; with no marker present, the next call tries
  // again.
  WriteFolderMarker(folder, log, clock);
  return true;
}

bool WriteFolderMarker(std::string_view folder, const ServerLogFile& log, const Clock& clock) {
  const auto marker = FileInFolder(folder, kFolderMarkerName);
  const std::string line = "Keldroma Folder Created On: " + FormatGeneralDate(clock.Now()) + "\r\n";
  if (!marker || platform::WriteFileAtomically(*marker, line) != 0) {
    log.ServerLog("Error occurred while writing creation time file.\n\nPath: " +
                  ClippedText(marker.value_or(AddTrailingSlash(std::string(folder)) +
                                              std::string(kFolderMarkerName))));
    return false;
  }
  return true;
}

}  // namespace k5
