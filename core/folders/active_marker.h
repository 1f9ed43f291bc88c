#pragma once

#include <string_view>
#include <system_error>

namespace k5 {

class QueueLists;
class ServerLogFile;

// Present in a run folder while the run is part of the queue; such a folder is never pruned.
inline constexpr std::string_view kActiveMarkerName = "ACTIVE.ACT";

// Writes the marker, one line "Active Task" and CRLF, into the run folder.
std::error_code WriteActiveMarker(std::string_view runFolder);

// Deletes the marker from the task's run folder (its RF field). A missing marker, task or run
// folder is logged and gives false.
bool DeleteActiveMarker(const QueueLists& lists, const ServerLogFile& log,
                        std::string_view taskKey);

}  // namespace k5
