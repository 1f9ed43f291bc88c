/*
 * Joins the application title and the version into the caption, leaving kVersionRevision out.
 */
#include "core/startup/program_version.h"

#include "core/console_view.h"

namespace k5 {

std::string MainWindowCaption() {
  return std::string(kAppTitle) + " " + std::to_string(kVersionMajor) + "." +
         std::to_string(kVersionMinor);
}

}  // namespace k5
