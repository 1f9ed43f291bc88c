/*
 * Answers questions about paths without changing anything on disk. The error_code overloads turn a
 * failed lookup into a plain answer instead of an exception.
 */
#include "core/files/folder_probes.h"

#include <filesystem>
#include <system_error>

namespace k5 {

bool FolderExists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(path), error);
}

bool IsQueueFolderPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  const std::filesystem::path folder(path);
  // Catches spellings such as "/./" or "/a/.." from the text alone; the comparison below catches
  // links to the root. A missing path makes that comparison report an error and false, so it is
  // accepted.
  if (folder.lexically_normal() == "/") return false;
  std::error_code error;
  return !std::filesystem::equivalent(folder, "/", error);
}

std::string FindFirstName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes had to go first: with one, filename() would be empty and a link would be
  // followed.
  if (path.empty()) return "";
  const std::filesystem::path entry(path);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(entry, error))) return "";
  return entry.filename().string();
}

}  // namespace k5
