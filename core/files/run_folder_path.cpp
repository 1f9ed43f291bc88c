/*
 * Turns names into paths below the queue folder, or into nothing when a check fails.
 * PathBelowQueue tests the spelling of each part, joins them and lets LiesInsideQueue judge the
 * result with links resolved. FileInFolder tests just the file name, and FileInRunFolder adds a
 * search for links in the levels above the file. Nothing is created here.
 */
#include "core/files/run_folder_path.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace k5 {

namespace {

constexpr size_t kMaxPartBytes = 255;
// Domain, user, task name and number.
constexpr int kRunFolderLevels = 4;

std::string WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

bool IsSafePathPart(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.size() > kMaxPartBytes) return false;
  for (const char c : part) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would count as control
    // characters without this cast.
    const auto code = static_cast<unsigned char>(c);
    if (c == '/' || code < 32 || code == 127) return false;
  }
  return true;
}

bool LiesInsideQueue(std::string_view queuePath, std::string_view path) {
  std::error_code error;
  // weakly_canonical resolves the part of the path that exists and normalises the rest, so a
  // folder can be judged before it is made. The slash is dropped because it could leave an empty
  // last component that no target matches.
  const auto root = std::filesystem::weakly_canonical(WithoutTrailingSlash(queuePath), error);
  if (error || root.empty()) return false;
  const auto target = std::filesystem::weakly_canonical(std::string(path), error);
  if (error) return false;
  // Compares whole components, not characters: "/srv/q2/a" shares the text of "/srv/q" but differs
  // at "q2". The target must also go on after the root, so the queue folder itself does not count
  // as inside.
  const auto [rootEnd, targetAt] =
      std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return rootEnd == root.end() && targetAt != target.end();
}

namespace {

// The parts joined below the queue folder; none when a part is refused or the result does not
// lie inside the queue folder. Only the whole path needs the check: no part can be "..", so a
// link that leads out anywhere along it leads the whole path out.
std::optional<std::string> PathBelowQueue(std::string_view queuePath,
                                          std::initializer_list<std::string_view> parts) {
  // With an empty queue path the first part would land directly under the root, as "/domain".
  if (queuePath.empty()) return std::nullopt;
  std::string path = WithoutTrailingSlash(queuePath);
  for (const std::string_view part : parts) {
    if (!IsSafePathPart(part)) return std::nullopt;
    path += '/';
    path += part;
  }
  if (!LiesInsideQueue(queuePath, path)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> TaskNameFolderPath(std::string_view queuePath, std::string_view domain,
                                              std::string_view userName,
                                              std::string_view taskName) {
  return PathBelowQueue(queuePath, {domain, userName, taskName});
}

std::optional<std::string> RunFolderPath(std::string_view queuePath, std::string_view domain,
                                         std::string_view userName, std::string_view taskName,
                                         std::string_view taskId) {
  return PathBelowQueue(queuePath, {domain, userName, taskName, taskId});
}

std::optional<std::string> FileInFolder(std::string_view folder, std::string_view fileName) {
  if (folder.empty() || !IsSafePathPart(fileName)) return std::nullopt;
  return WithoutTrailingSlash(folder) + "/" + std::string(fileName);
}

std::optional<std::string> FileInRunFolder(std::string_view runFolder, std::string_view fileName) {
  std::optional<std::string> file = FileInFolder(runFolder, fileName);
  if (!file) return std::nullopt;
  std::filesystem::path level = WithoutTrailingSlash(runFolder);
  // Climbs from the run folder: for "/q/D/U/T/000123" it looks at 000123, T, U and D, then stops
  // before "/q", so the queue folder itself may be a link. A level that does not exist is no link
  // and passes.
  for (int n = 0; n < kRunFolderLevels && level.has_relative_path(); ++n) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(level, error))) {
      return std::nullopt;
    }
    level = level.parent_path();
  }
  return file;
}

}  // namespace k5
