#include "options/non_working_days_file_writer.h"

#include <cstring>

#include "core/text/app_error.h"
#include "platform/atomic_file.h"

namespace k5 {

std::string NonWorkingDaysFileBytes(const std::vector<std::string>& days) {
  std::string bytes;
  for (const std::string& day : days) bytes += "\"" + day + "\"\r\n";
  return bytes;
}

void WriteNonWorkingDaysFile(const std::string& path, const std::vector<std::string>& days) {
  // The engine reads the file again when it changes; durably, since it relies on it.
  const int error = platform::WriteFileDurably(path, NonWorkingDaysFileBytes(days));
  if (error != 0) {
    throw AppError(error, "frmOptions", "Cannot write \"" + path + "\": " + std::strerror(error));
  }
}

}  // namespace k5
