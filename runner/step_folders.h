#pragma once

#include <string>
#include <string_view>

namespace k5::runner {

// The marker a step gives as its working folder to run in the run folder.
inline constexpr std::string_view kRunFolderMarker = "%K5S%";

// The run folder: the folder that holds the step output file.
std::string RunFolderOf(std::string_view outputFile);
// The folder the step runs in: its WorkDir, or the run folder when that is empty or the marker.
std::string WorkFolderFor(std::string_view workDir, std::string_view outputFile);
// A path as the step sees it: a relative one lies in the step's working folder.
std::string PathInFolder(std::string_view path, std::string_view folder);

}  // namespace k5::runner
