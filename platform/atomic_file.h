#pragma once

#include <string>
#include <string_view>

namespace k5::platform {

// Writes the whole file under a temporary name in the same folder and renames it into
// place, so readers see the old or the new content, never a part. 0 or an errno code.
int WriteFileAtomically(const std::string& path, std::string_view content);

// As WriteFileAtomically, and the content is on the disk when 0 comes back: the file is
// flushed before the rename and its folder after it, so a crash leaves the old or the new
// file whole. An error from the folder flush comes after the new file is in place.
int WriteFileDurably(const std::string& path, std::string_view content);

}  // namespace k5::platform
