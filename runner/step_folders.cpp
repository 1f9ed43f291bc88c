/*
 * Works out folders and paths from their text alone, without asking the file system. An empty or
 * marker work folder falls back to the folder of the output file.
 */
#include "runner/step_folders.h"

namespace k5::runner {

std::string RunFolderOf(std::string_view outputFile) {
  const size_t slash = outputFile.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  // "/a/b.log" gives "/a", while "/b.log" keeps its slash and gives "/".
  return std::string(slash == 0 ? outputFile.substr(0, 1) : outputFile.substr(0, slash));
}

std::string WorkFolderFor(std::string_view workDir, std::string_view outputFile) {
  if (workDir.empty() || workDir == kRunFolderMarker) {
    return RunFolderOf(outputFile);
  }
  return std::string(workDir);
}

std::string PathInFolder(std::string_view path, std::string_view folder) {
  if (path.empty() || path.front() == '/') {
    return std::string(path);
  }
  std::string full(folder);
  if (!full.empty() && full.back() != '/') {
    full += '/';
  }
  full += path;
  return full;
}

}  // namespace k5::runner
