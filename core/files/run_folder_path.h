#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k5 {

// Names from task files and clients (domain, user, task and report names) become path
// parts only through these builders. A part that is empty, "." or "..", holds a "/" or a
// control character, or is longer than 255 bytes is refused.
bool IsSafePathPart(std::string_view part);

// queue folder / domain / user / task name, without a trailing slash; none when a part is
// refused or the result would not lie inside the queue folder.
std::optional<std::string> TaskNameFolderPath(std::string_view queuePath, std::string_view domain,
                                              std::string_view userName, std::string_view taskName);
// The run folder: the task name folder / the six-digit task number.
std::optional<std::string> RunFolderPath(std::string_view queuePath, std::string_view domain,
                                         std::string_view userName, std::string_view taskName,
                                         std::string_view taskId);
// A file directly in a folder; none when the file name is refused.
std::optional<std::string> FileInFolder(std::string_view folder, std::string_view fileName);
// A file directly in a task's run folder, the last of its four levels below the queue folder
// (domain, user, task name, number); none when the file name is refused or one of those levels
// is a symbolic link. A link planted there after the folders were checked would lead what is
// written for the task out of the queue.
std::optional<std::string> FileInRunFolder(std::string_view runFolder, std::string_view fileName);
// True when the path, with every link that exists resolved, lies inside the queue folder.
bool LiesInsideQueue(std::string_view queuePath, std::string_view path);

}  // namespace k5
