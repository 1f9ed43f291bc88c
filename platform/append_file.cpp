/*
 * Keeps one existing regular file open for reading, writing at an offset and cutting to a size.
 * Open must succeed before the reading and writing methods are used; these return an empty string
 * on success and the system's error text otherwise. The descriptor is the only state, -1 when
 * closed.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace k5::platform {

namespace {

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

AppendFile::~AppendFile() { Close(); }

std::string AppendFile::Open(const std::string& path) {
  Close();
  // Without O_CREAT a missing file is an error; O_NOFOLLOW refuses a symbolic link as the last
  // part, and O_NONBLOCK keeps special files from stalling the open before the type is checked.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ErrorText(errno);
  struct stat status {};
  const int error = ::fstat(fd, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
  if (error != 0) {
    ::close(fd);
    return ErrorText(error);
  }
  fd_ = fd;
  return {};
}

void AppendFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool AppendFile::StillNamedBy(const std::string& path) const {
  struct stat named {};
  struct stat open {};
  // Device and inode together identify a file, so a path renamed away or given to a new file no
  // longer matches.
  return fd_ >= 0 && ::lstat(path.c_str(), &named) == 0 && ::fstat(fd_, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

std::string AppendFile::ReadAll(uint64_t limit, std::string& bytes) const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return ErrorText(errno);
  const auto size = static_cast<uint64_t>(status.st_size);
  if (size > limit) return ErrorText(EFBIG);
  bytes.assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t count =
        ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ErrorText(errno);
    // The file became shorter after its size was taken; the resize below drops the unread rest.
    if (count == 0) break;
    got += static_cast<size_t>(count);
  }
  bytes.resize(got);
  return {};
}

std::string AppendFile::WriteAt(uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return ErrorText(errno);
    // pwrite may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += static_cast<uint64_t>(written);
  }
  return ::fdatasync(fd_) == 0 ? std::string() : ErrorText(errno);
}

std::string AppendFile::CutTo(uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return ErrorText(errno);
  return ::fdatasync(fd_) == 0 ? std::string() : ErrorText(errno);
}

}  // namespace k5::platform
