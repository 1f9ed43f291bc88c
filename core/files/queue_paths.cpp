#include "core/files/queue_paths.h"

#include <algorithm>
#include <cctype>

namespace k5 {

bool IsQueueSubfolderName(std::string_view name) {
  const auto sameLetters = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  return std::ranges::any_of(kQueueSubfolders, [&](std::string_view subfolder) {
    return std::ranges::equal(name, subfolder, sameLetters);
  });
}

std::string AddTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace k5
