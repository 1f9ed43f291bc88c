#pragma once

#include <string>
#include <string_view>

namespace k5 {

// The queue folder and the folders derived from it; every path ends with a slash.
struct QueuePaths {
  std::string QueuePath;         // the ServPath setting
  std::string CheckedQueuePath;  // the queue folder the start-up load checked
  std::string InQueuePath;       // QueuePath & "$InQ/"
  std::string DataPath;          // QueuePath & "$Data/"
  std::string ServPathSetting;   // ServPath as last read by the folder check
};

// The queue folder's own subfolders, in the order they are made.
inline constexpr std::string_view kQueueSubfolders[] = {"$InQ", "$JobQ", "$JobR", "$Data"};

// True for the name of one of the queue folder's own subfolders, in any letter case: no task's
// domain may take it, so nothing of a task lands among the server's own files.
bool IsQueueSubfolderName(std::string_view name);

// The path with "/" appended when it is not empty and does not end with one.
std::string AddTrailingSlash(std::string path);

}  // namespace k5
