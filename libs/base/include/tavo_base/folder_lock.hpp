#pragma once
// One process at a time in a folder: an advisory lock on a file inside it,
// held for the life of the object. The kernel releases it when the process
// ends in any way, kill -9 included, so a crash never leaves the folder
// locked.

#include <expected>
#include <filesystem>
#include <string>

namespace tavo_base {

class FolderLock {
 public:
  enum class Failure { Held, Unusable };
  struct Refusal {
    Failure failure = Failure::Unusable;
    std::string text;  // the system's words, for Unusable
  };

  // Takes the lock on `folder` (creating its lock file) without waiting:
  // Held when another process holds it.
  static std::expected<FolderLock, Refusal> try_lock(const std::filesystem::path& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The lock file's name inside the folder.
inline constexpr const char* kFolderLockName = "instance.lock";

}  // namespace tavo_base
