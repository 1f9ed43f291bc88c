#include "intake/input_queue_requests.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/files/queue_paths.h"
#include "core/log/server_log.h"
#include "core/text/ascii_case.h"

namespace k5 {

namespace {

namespace fs = std::filesystem;

constexpr const char* kScanFailed = "Error occurred while checking for requests!\n";
constexpr std::string_view kRequestFileEnding = ".urf";

bool IsRequestFileName(const std::string& name) {
  return !name.starts_with('.') && HasRequestFileEnding(name);
}

// The request files, gathered before any is deleted so that the deletions cannot disturb the
// folder walk. Links and folders are no request files, whatever their names. A folder that
// cannot be opened holds none; a walk that breaks off sets `error`.
std::vector<fs::path> FindRequestFiles(const std::string& folder, std::error_code& error) {
  std::vector<fs::path> found;
  fs::directory_iterator entry(folder, error);
  if (error) {
    error.clear();
    return found;
  }
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code typeError;
    if (IsRequestFileName(entry->path().filename().string()) &&
        entry->symlink_status(typeError).type() == fs::file_type::regular) {
      found.push_back(entry->path());
    }
  }
  return found;
}

}  // namespace

bool HasRequestFileEnding(std::string_view name) {
  if (name.size() < kRequestFileEnding.size()) return false;
  const std::string_view ending = name.substr(name.size() - kRequestFileEnding.size());
  return EqualIgnoringAsciiCase(ending, kRequestFileEnding);
}

bool ProcessRequestFile(const std::string& /*path*/) { return true; }

bool CheckInputQueueRequests(const QueuePaths& paths, const ServerLogFile& log) {
  try {
    std::error_code error;
    const std::vector<fs::path> files = FindRequestFiles(paths.InQueuePath, error);
    if (error) {
      log.ServerLog(kScanFailed + error.message());
      return false;
    }
    for (const fs::path& file : files) {
      ProcessRequestFile(file.string());
      if (!fs::remove(file, error) && error) {
        log.ServerLog(kScanFailed + ("The request file \"" + file.string() +
                                     "\" cannot be deleted: " + error.message()));
      }
    }
    return true;
  } catch (const std::exception& error) {
    log.ServerLog(kScanFailed + std::string(error.what()));
    return false;
  }
}

}  // namespace k5
