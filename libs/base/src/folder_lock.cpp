#include "tavo_base/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tavo_base {

std::expected<FolderLock, FolderLock::Refusal> FolderLock::try_lock(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kFolderLockName;
  // Close-on-exec: a program started from here (xdg-open) must not keep the
  // folder locked once this process has ended.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(Refusal{Failure::Unusable, std::strerror(errno)});
  // flock, not fcntl: a second descriptor of this same process conflicts
  // too, and closing an unrelated descriptor of the file does not drop it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::unexpected(Refusal{Failure::Held, {}});
    return std::unexpected(Refusal{Failure::Unusable, std::strerror(error)});
  }
  return FolderLock(fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tavo_base
