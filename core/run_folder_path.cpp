/*
 * Builds paths below the queue folder in two steps: each name must be a single path component, and
 * the joined path must then resolve to a place below the queue with symbolic links followed.
 * RunFolderPath adds the task id to the path from TaskNameFolderPath and repeats the second test,
 * since the added level may itself be a link. FileInFolder tests the file name alone. A refused
 * path comes back as an empty optional.
 */
#include "core/run_folder_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace k5 {

namespace {

constexpr size_t kMaxPartBytes = 255;

// A lone "/" is kept, so the root folder does not turn into an empty path.
std::string WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

bool IsSafePathPart(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.size() > kMaxPartBytes) return false;
  for (const char c : part) {
    // Where char is signed, the bytes of a UTF-8 name from 128 up would be negative and count as
    // control characters without this cast.
    const auto code = static_cast<unsigned char>(c);
    if (c == '/' || code < 32 || code == 127) return false;
  }
  return true;
}

bool LiesInsideQueue(std::string_view queuePath, std::string_view path) {
  std::error_code error;
  // weakly_canonical resolves the part of a path that exists and normalises the rest, so a folder
  // can be tested before it is created. A trailing slash could leave an empty last component in
  // root, which a target below it would not match.
  const auto root = std::filesystem::weakly_canonical(WithoutTrailingSlash(queuePath), error);
  if (error || root.empty()) return false;
  const auto target = std::filesystem::weakly_canonical(std::string(path), error);
  if (error) return false;
  // Whole components are compared, not characters: with root /q, the path /q/a lies inside, but
  // /qx and /q itself do not.
  const auto [rootEnd, targetAt] =
      std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return rootEnd == root.end() && targetAt != target.end();
}

std::optional<std::string> TaskNameFolderPath(std::string_view queuePath, std::string_view domain,
                                              std::string_view userName,
                                              std::string_view taskName) {
  if (queuePath.empty() || !IsSafePathPart(domain) || !IsSafePathPart(userName) ||
      !IsSafePathPart(taskName)) {
    return std::nullopt;
  }
  std::string path = WithoutTrailingSlash(queuePath) + "/" + std::string(domain) + "/" +
                     std::string(userName) + "/" + std::string(taskName);
  if (!LiesInsideQueue(queuePath, path)) return std::nullopt;
  return path;
}

std::optional<std::string> RunFolderPath(std::string_view queuePath, std::string_view domain,
                                         std::string_view userName, std::string_view taskName,
                                         std::string_view taskId) {
  auto nameFolder = TaskNameFolderPath(queuePath, domain, userName, taskName);
  if (!nameFolder || !IsSafePathPart(taskId)) return std::nullopt;
  std::string path = *nameFolder + "/" + std::string(taskId);
  if (!LiesInsideQueue(queuePath, path)) return std::nullopt;
  return path;
}

std::optional<std::string> FileInFolder(std::string_view folder, std::string_view fileName) {
  if (folder.empty() || !IsSafePathPart(fileName)) return std::nullopt;
  return WithoutTrailingSlash(folder) + "/" + std::string(fileName);
}

}  // namespace k5
