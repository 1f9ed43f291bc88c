#pragma once

#include <string>
#include <string_view>

namespace k5 {

class ServerLogFile;
struct QueuePaths;

// True when the name ends as a request file's does: ".urf" in any letter case.
bool HasRequestFileEnding(std::string_view name);

// Handles every request file of the input queue folder: each regular file whose name ends
// in ".urf", in any letter case, and does not begin with "." is handled and deleted; a file that
// cannot be deleted is logged and the scan goes on. True when the scan ran to its end, also when
// the folder holds none or cannot be read; false when the scan broke off, which is logged.
bool CheckInputQueueRequests(const QueuePaths& paths, const ServerLogFile& log);

// The handling of one request file before it is deleted: the server reads none of its
// content, so there is nothing to do. Always true.
bool ProcessRequestFile(const std::string& path);

}  // namespace k5
