// The routines the configuration commands share with the other commands
// that hand files to the user.

#include "settings/settings.hpp"

#include <sys/stat.h>

#include "files/downloads.hpp"
#include "tavo_app_lib/host.hpp"

namespace tavo_app_lib::settings {

namespace fs = std::filesystem;

// Shared helpers for commands that hand files to the user: the target folder, showing a file, its
// size, and turning error text into an AppError. The folder is created on demand, and one that
// already exists is no error.
std::expected<fs::path, AppError> downloads(const Host& host) {
  const fs::path base = host.downloads_dir();
  // Tested before the subfolder is appended, because an empty base would give a relative path.
  if (base.empty()) return std::unexpected(err("unknown path"));
  const fs::path folder = base / kDownloadsSubfolder;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(err(error));
  return folder;
}

void reveal(Host& host, const fs::path& path) { host.reveal_path(path); }

std::uint64_t size(const fs::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

AppError err(const std::error_code& error) { return AppError::server(error.message()); }
AppError err(std::string text) { return AppError::server(std::move(text)); }

}  // namespace tavo_app_lib::settings
