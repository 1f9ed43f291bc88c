#include "platform/subfolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace k5::platform {

int ListSubfolders(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                   std::vector<Subfolder>& found) {
  found.clear();
  DIR* const entries = ::opendir(folder.c_str());
  if (entries == nullptr) return errno == ENOENT ? 0 : errno;
  const int folderFd = ::dirfd(entries);
  int code = 0;
  for (;;) {
    errno = 0;
    const dirent* const entry = ::readdir(entries);
    if (entry == nullptr) {
      code = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    // The entry's type spares the status of files and links; some file systems give none.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (name == "." || name == ".." || !wanted(name)) continue;
    struct stat status {};
    // An entry that cannot be looked at (gone since the folder was read) is no folder.
    if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode)) {
      continue;
    }
    found.push_back({std::string(name), static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                                            status.st_mtim.tv_nsec});
  }
  ::closedir(entries);
  return code;
}

}  // namespace k5::platform
