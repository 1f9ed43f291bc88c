#include "platform/subfolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace k5::platform {

namespace {

// Reads the folder's entries that can be folders (the entry's type spares the status of files
// and links; some file systems give none) and whose names `wanted` picks, handing each to
// `take` until it says stop. A missing folder has none. 0 or an errno code.
template <class Take>
int ReadFolderEntries(const std::string& folder,
                      const std::function<bool(std::string_view)>& wanted, Take take) {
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
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (name == "." || name == ".." || !wanted(name)) continue;
    if (!take(folderFd, *entry)) break;
  }
  ::closedir(entries);
  return code;
}

}  // namespace

int ListSubfolders(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                   std::vector<Subfolder>& found) {
  found.clear();
  return ReadFolderEntries(folder, wanted, [&](int folderFd, const dirent& entry) {
    struct stat status {};
    // An entry that cannot be looked at (gone since the folder was read) is no folder.
    if (::fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
      found.push_back({entry.d_name, static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                                         status.st_mtim.tv_nsec});
    }
    return true;
  });
}

int MayHoldSubfolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                     bool& found) {
  found = false;
  return ReadFolderEntries(folder, wanted, [&](int, const dirent&) {
    found = true;
    return false;
  });
}

}  // namespace k5::platform
