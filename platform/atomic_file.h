#pragma once

#include <string>
#include <string_view>

namespace k5::platform {

// Writes the whole file under a temporary name in the same folder and renames it into
// place, so readers see the old or the new content, never a part. 0 or an errno code.
int WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace k5::platform
