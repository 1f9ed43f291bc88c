#pragma once

#include <string>

namespace k5 {

// The queue folder and the folders derived from it; every path ends with a slash.
struct QueuePaths {
  std::string QueuePath;         // the ServPath setting
  std::string CheckedQueuePath;  // the queue folder the start-up load checked
  std::string InQueuePath;       // QueuePath & "$InQ/"
  std::string DataPath;          // QueuePath & "$Data/"
  std::string ServPathSetting;   // ServPath as last read by the folder check
};

// The path with "/" appended when it is not empty and does not end with one.
std::string AddTrailingSlash(std::string path);

}  // namespace k5
