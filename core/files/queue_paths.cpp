#include "core/files/queue_paths.h"

namespace k5 {

std::string AddTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace k5
