#include "tavo_base/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

namespace tavo_base {

namespace {

using Result = std::expected<void, std::string>;

// Temporary names: "." + target (first kTempStemCap bytes) + "." + 16 hex
// digits + ".tmp".
constexpr std::size_t kTempStemCap = 100;
constexpr std::size_t kTempSuffixDigits = 16;
constexpr std::string_view kTempExtension = ".tmp";

std::string system_text(int error) { return std::generic_category().message(error); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Durability of the rename itself; a file system that cannot sync a folder
// (EINVAL) is not an error: the content has already been replaced.
int sync_folder(const std::filesystem::path& folder) {
  Fd dir(open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (!dir.valid()) return errno;
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

// A new file beside the target, removed on destruction unless it has been
// renamed over the target.
class TempFile {
 public:
  static std::expected<TempFile, std::string> create_beside(const std::filesystem::path& target, mode_t mode) {
    // Hidden, and named after the target for whoever finds one left over
    // from a crash; the name is capped so the result stays within NAME_MAX.
    const std::string stem = target.filename().string().substr(0, kTempStemCap);
    std::random_device random;
    std::uniform_int_distribution<unsigned long long> draw;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char suffix[kTempSuffixDigits + 1];
      std::snprintf(suffix, sizeof suffix, "%016llx", draw(random));
      std::filesystem::path path = target.parent_path() / ("." + stem + "." + suffix + std::string(kTempExtension));
      // O_EXCL: never reuse or follow a file someone else put there.
      const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
      if (fd >= 0) return TempFile(std::move(path), fd);
      if (errno != EEXIST) return std::unexpected(system_text(errno));
    }
    return std::unexpected(system_text(EEXIST));
  }

  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }

  // Flushes, closes and renames the file over `target`.
  Result commit(const std::filesystem::path& target) {
    if (::fsync(fd_) != 0) return std::unexpected(system_text(errno));
    // A failed write may only show at close, on network file systems.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(system_text(errno));
    if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(system_text(errno));
    path_.clear();  // now the target's name: nothing left to remove
    if (const int error = sync_folder(target.parent_path())) {
      return std::unexpected(system_text(error));
    }
    return {};
  }

 private:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_;
};

// The permission bits of an existing file, nullopt when there is none.
std::optional<mode_t> permissions_of(const std::filesystem::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode & 0777;
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  Fd file(open_retrying(path.c_str(), O_RDONLY));
  if (!file.valid()) return std::unexpected(system_text(errno));
  struct stat info{};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_text(EISDIR));
  std::string content;
  if (S_ISREG(info.st_mode)) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  const std::optional<mode_t> kept = permissions_of(target);
  // Created with 0666 so that the kernel applies the umask; reading the
  // umask would mean changing it, process-wide.
  auto temp = TempFile::create_beside(target, 0666);
  if (!temp) return std::unexpected(temp.error());
  if (kept && ::fchmod(temp->fd(), *kept) != 0) return std::unexpected(system_text(errno));
  if (const int error = write_all(temp->fd(), bytes)) return std::unexpected(system_text(error));
  return temp->commit(target);
}

std::expected<void, std::string> copy_file_atomic(const std::filesystem::path& source,
                                                  const std::filesystem::path& target) {
  Fd input(open_retrying(source.c_str(), O_RDONLY));
  if (!input.valid()) return std::unexpected(system_text(errno));
  struct stat info{};
  if (::fstat(input.get(), &info) != 0) return std::unexpected(system_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_text(EISDIR));

  auto temp = TempFile::create_beside(target, 0600);
  if (!temp) return std::unexpected(temp.error());
  // Set explicitly: the mode given at creation would be cut by the umask.
  if (::fchmod(temp->fd(), info.st_mode & 0777) != 0) return std::unexpected(system_text(errno));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(input.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (got == 0) break;
    if (const int error = write_all(temp->fd(), {buffer, static_cast<std::size_t>(got)})) {
      return std::unexpected(system_text(error));
    }
  }
  return temp->commit(target);
}

bool is_atomic_write_temp_name(std::string_view name) {
  // "." + at least one byte of stem + "." + digits + extension.
  if (name.size() < 3 + kTempSuffixDigits + kTempExtension.size()) return false;
  if (name.front() != '.' || !name.ends_with(kTempExtension)) return false;
  name.remove_suffix(kTempExtension.size());
  const std::string_view digits = name.substr(name.size() - kTempSuffixDigits);
  const bool hex = std::all_of(digits.begin(), digits.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  return hex && name[name.size() - kTempSuffixDigits - 1] == '.';
}

namespace {

template <class Iterator>
void remove_temps_of(const std::filesystem::path& folder) {
  std::error_code error;
  Iterator entries(folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (const Iterator end; !error && entries != end; entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    std::error_code ignored;
    if (!entry.is_regular_file(ignored) || !is_atomic_write_temp_name(entry.path().filename().native())) continue;
    std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace

void remove_atomic_write_temps(const std::filesystem::path& folder) {
  remove_temps_of<std::filesystem::directory_iterator>(folder);
}

void remove_atomic_write_temps_below(const std::filesystem::path& folder) {
  remove_temps_of<std::filesystem::recursive_directory_iterator>(folder);
}

}  // namespace tavo_base
