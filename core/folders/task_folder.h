#pragma once

#include <string_view>

namespace k5 {

class Clock;
class ServerLogFile;

// The file that marks a folder as made by the server.
inline constexpr std::string_view kFolderMarkerName = "Keldroma.ctf";

// Makes one folder level (its parent must exist), private to the server, and gives it a
// marker. A folder that has a marker is left alone. True only when a folder is there
// afterwards; a failed creation is logged.
bool CreateTaskFolder(std::string_view path, const ServerLogFile& log, const Clock& clock);

// (Re)writes the folder's marker: "Keldroma Folder Created On: " and the time, CRLF. A failed
// write is logged.
bool WriteFolderMarker(std::string_view folder, const ServerLogFile& log, const Clock& clock);

}  // namespace k5
