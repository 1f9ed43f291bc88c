#include "platform/rename_no_replace.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace k5::platform {

int RenameNoReplace(const std::string& from, const std::string& to) {
  // The check and the rename are one step in the kernel, so nothing can slip in between.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
}

}  // namespace k5::platform
