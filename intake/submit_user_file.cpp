/*
 * Records a task's submitter in its run folder by building one line and writing it atomically.
 */
#include "intake/submit_user_file.h"

#include <string>

#include "core/files/run_folder_path.h"
#include "core/log/server_log.h"
#include "platform/atomic_file.h"

namespace k5 {

bool WriteSubmitUserFile(std::string_view subUser, std::string_view subDomain,
                         std::string_view subServer, std::string_view folder,
                         const ServerLogFile& log) {
  const auto path = FileInRunFolder(folder, kSubmitUserFileName);
  // Server "S1", domain "D" and user "ann" give "S1/D/ann" and CRLF.
  std::string line(subServer);
  line.append("/").append(subDomain).append("/").append(subUser).append("\r\n");
  if (path && platform::WriteFileAtomically(*path, line) == 0) return true;
  // When no path could be formed, the log shows the plain joined text instead.
  const std::string shown =
      path.value_or(std::string(folder) + "/" + std::string(kSubmitUserFileName));
  log.ServerLog("Error occurred while writing submit user data file.\n\nPath: " + shown);
  return false;
}

}  // namespace k5
