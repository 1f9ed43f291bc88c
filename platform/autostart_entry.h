#pragma once

#include <string>
#include <string_view>

namespace k5::platform {

// The desktop's start-at-logon entry for the server:
// $XDG_CONFIG_HOME/autostart/keldroma-server.desktop.
std::string AutostartEntryPath();

// The entry's text: it starts the program (its path quoted) with the argument LOGON.
std::string AutostartEntryText(std::string_view programPath);

// Writes or deletes the entry; 0 or an errno code (ENOENT when there was none to delete).
int WriteAutostartEntry(std::string_view programPath);
int DeleteAutostartEntry();

}  // namespace k5::platform
