#pragma once

#include <string>

namespace k5::platform {

// Renames `from` to `to` only when `to` does not exist; an existing target is never
// replaced (EEXIST). 0 or an errno code.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace k5::platform
