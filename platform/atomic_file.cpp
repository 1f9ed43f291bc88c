/*
 * Replaces, creates and compares whole files through plain descriptors; the writers report 0 or an
 * errno code. The three replacing calls meet in ReplaceFile, which fills a temporary file beside
 * the target and renames it over the target. They differ only in whether the data is flushed and
 * whether an equal file is looked for first. CreateNewFile writes under the final name directly,
 * with no rename.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace k5::platform {

namespace {

// A temporary file is the target's name, this mark and six letters or digits: a name no one
// gives a file of their own, so that what an interrupted write left can be told apart.
constexpr std::string_view kTemporaryMark = ".tmp-";
// mkstemp needs these six characters at the very end of its template and overwrites them in place;
// IsTemporaryOf takes the expected length from here too.
constexpr std::string_view kUniquePart = "XXXXXX";

// A write may take only part of the bytes, so what was taken is cut off the front and the rest is
// offered again: 10 bytes with 4 taken leave 6.
int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// "a.conf" gives ".", "/a.conf" gives "/" and "/etc/a.conf" gives "/etc"; without the case for 0
// the second would give an empty path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int ReplaceFile(const std::string& path, std::string_view content, bool durable) {
  std::string temporary = path + std::string(kTemporaryMark) + std::string(kUniquePart);
  // The file is made with mode 0600, and the rename carries that mode to the target.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errno;
  int code = WriteAll(fd, content);
  if (code == 0 && durable && ::fsync(fd) != 0) code = errno;
  // Closed even after a failure, but an earlier error is the one reported.
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) code = errno;
  if (code != 0) {
    ::unlink(temporary.c_str());
    return code;
  }
  // The rename is only durable once the folder entry that it changed is on the disk.
  return durable ? SyncFolder(FolderOf(path)) : 0;
}

// True when the file can be read and holds exactly these bytes.
bool HoldsAlready(const std::string& path, std::string_view content) {
  // A final link fails to open here, so it counts as different and the rename then replaces the
  // link itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat status {};
  // Comparing the length first spares the read when the sizes differ.
  bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
              static_cast<uint64_t>(status.st_size) == content.size();
  std::string bytes(same ? content.size() : 0, '\0');
  size_t got = 0;
  while (same && got < bytes.size()) {
    const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 before all bytes came means the file shrank after fstat.
    if (count <= 0)
      same = false;
    else
      got += static_cast<size_t>(count);
  }
  ::close(fd);
  return same && bytes == content;
}

}  // namespace

// For the target "a.conf", "a.conf.tmp-Ab3xZ9" matches and "a.conf.tmp-Ab3" does not.
bool IsTemporaryOf(std::string_view name, std::string_view target) {
  if (!name.starts_with(target) || !name.substr(target.size()).starts_with(kTemporaryMark)) {
    return false;
  }
  const std::string_view unique = name.substr(target.size() + kTemporaryMark.size());
  return unique.size() == kUniquePart.size() &&
         std::all_of(unique.begin(), unique.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && code == 0) code = errno;
  return code;
}

int CreateNewFile(const std::string& path, std::string_view content, bool flush) {
  // O_EXCL fails with EEXIST when the name is taken, so the unlink below is reached only after
  // this call made the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int code = WriteAll(fd, content);
  if (code == 0 && flush && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) ::unlink(path.c_str());
  return code;
}

int WriteFileAtomically(const std::string& path, std::string_view content) {
  return ReplaceFile(path, content, false);
}

int WriteFileAtomicallyWhenChanged(const std::string& path, std::string_view content) {
  return HoldsAlready(path, content) ? 0 : ReplaceFile(path, content, false);
}

int WriteFileDurably(const std::string& path, std::string_view content) {
  return ReplaceFile(path, content, true);
}

}  // namespace k5::platform
