#pragma once

#include <string_view>

namespace k5 {

class ServerLogFile;

// The run folder's record of who submitted the task.
inline constexpr std::string_view kSubmitUserFileName = "K5SubmitUser$.$$$";

// Writes the submit-user file into the folder: one line, subServer "/" subDomain "/" subUser
// and CRLF, private to the user. A failure is logged with the file's path and gives false.
bool WriteSubmitUserFile(std::string_view subUser, std::string_view subDomain,
                         std::string_view subServer, std::string_view folder,
                         const ServerLogFile& log);

}  // namespace k5
