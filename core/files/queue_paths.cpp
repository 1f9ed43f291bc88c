/*
 * Compares a name with the reserved subfolder names and completes folder paths with a slash. An
 * empty path stays empty, as a slash would turn it into the root.
 */
#include "core/files/queue_paths.h"

#include <algorithm>

#include "core/text/ascii_case.h"

namespace k5 {

bool IsQueueSubfolderName(std::string_view name) {
  return std::ranges::any_of(kQueueSubfolders, [&](std::string_view subfolder) {
    return EqualIgnoringAsciiCase(name, subfolder);
  });
}

std::string AddTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace k5
