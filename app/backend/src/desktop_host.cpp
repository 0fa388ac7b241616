/*
 * Works out the application's folders from the XDG environment variables, with defaults under the
 * home directory, and starts the outside programs that open, show or replace something. A folder
 * whose base cannot be found is left unassigned instead of being guessed.
 */
#include "tavo_app_lib/desktop_host.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "file_manager.hpp"
#include "tavo_base/process.hpp"

namespace tavo_app_lib {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdentifier = "com.calderwick.vardelle";

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  // XDG variables hold absolute paths; a relative one is to be ignored.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// Follows the /proc/self/exe link, so the answer depends neither on the working directory nor on
// how the program was called; empty when the link cannot be read.
fs::path executable_dir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

}  // namespace

// The first line with the key decides: an unquoted or relative value gives an empty path and later
// lines are not tried.
fs::path download_dir_from_user_dirs(const std::string& text, const fs::path& home) {
  std::istringstream lines(text);
  std::string line;
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(start + kKey.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    // relative_path() drops the leading slash: with home /home/a, "$HOME/Docs" gives /home/a/Docs,
    // whereas joining "/Docs" directly would discard home.
    if (value.starts_with("$HOME")) return home / fs::path(value.substr(5)).relative_path();
    if (!value.starts_with("/")) return {};
    return value;
  }
  return {};
}

DesktopFolders DesktopFolders::from_environment() {
  DesktopFolders folders;
  const fs::path home = env_path("HOME");
  fs::path data_home = env_path("XDG_DATA_HOME");
  if (data_home.empty() && !home.empty()) data_home = home / ".local" / "share";
  if (!data_home.empty()) folders.data = data_home / kIdentifier;
  fs::path cache_home = env_path("XDG_CACHE_HOME");
  if (cache_home.empty() && !home.empty()) cache_home = home / ".cache";
  if (!cache_home.empty()) folders.cache = cache_home / kIdentifier;

  if (const fs::path exe = executable_dir(); !exe.empty()) {
    // One level above the program's folder: /usr/bin/app gives /usr/share/vardelle/resources.
    folders.resources = exe.parent_path() / "share" / "vardelle" / "resources";
  }

  fs::path config_home = env_path("XDG_CONFIG_HOME");
  if (config_home.empty() && !home.empty()) config_home = home / ".config";
  if (!config_home.empty()) {
    std::ifstream file(config_home / "user-dirs.dirs");
    std::stringstream text;
    // A missing file leaves the text empty, so the parser returns an empty path and the Downloads
    // default below applies.
    text << file.rdbuf();
    folders.downloads = download_dir_from_user_dirs(text.str(), home);
  }
  if (folders.downloads.empty() && !home.empty()) folders.downloads = home / "Downloads";
  return folders;
}

std::expected<void, std::string> DesktopHost::open_path(const fs::path& path) {
  return tavo_base::spawn_detached({"xdg-open", path.string()});
}

void DesktopHost::reveal_path(const fs::path& path) { reveal_in_file_manager(path); }

void DesktopHost::restart(const fs::path& executable) {
  // execv wants a null-terminated array; the new program gets its own path as sole argument, and
  // the call returns only on failure.
  std::vector<char*> argv = {const_cast<char*>(executable.c_str()), nullptr};
  ::execv(executable.c_str(), argv.data());
}

}  // namespace tavo_app_lib
