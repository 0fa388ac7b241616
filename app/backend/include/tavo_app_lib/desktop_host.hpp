#pragma once
// The host services of a Linux desktop: XDG folders, xdg-open, the file
// manager's D-Bus interface and the system clock. The window and the headless
// driver derive from it and deliver events their own way.

#include <filesystem>
#include <string>

#include "tavo_app_lib/host.hpp"
#include "tavo_app_lib/secrets.hpp"
#include "tavo_base/clock.hpp"

namespace tavo_app_lib {

// Folders resolved from the environment, as the desktop defines them.
struct DesktopFolders {
  std::filesystem::path data;       // $XDG_DATA_HOME/com.calderwick.vardelle
  std::filesystem::path cache;      // $XDG_CACHE_HOME/com.calderwick.vardelle
  std::filesystem::path resources;  // share/vardelle/resources beside the executable
  std::filesystem::path downloads;  // the XDG DOWNLOAD user directory, else ~/Downloads

  static DesktopFolders from_environment();
};

class DesktopHost : public Host {
 public:
  explicit DesktopHost(std::unique_ptr<profiles::SecretStore> secrets = profiles::make_keyring_store(),
                       DesktopFolders folders = DesktopFolders::from_environment())
      : folders_(std::move(folders)), secrets_(std::move(secrets)) {}

  std::filesystem::path data_dir() const override { return folders_.data; }
  std::filesystem::path cache_dir() const override { return folders_.cache; }
  std::filesystem::path resource_dir() const override { return folders_.resources; }
  std::filesystem::path downloads_dir() const override { return folders_.downloads; }
  const tavo_base::Clock& clock() const override { return clock_; }
  profiles::SecretStore& secrets() override { return *secrets_; }

  std::expected<void, std::string> open_path(const std::filesystem::path& path) override;
  void reveal_path(const std::filesystem::path& path) override;
  void restart(const std::filesystem::path& executable) override;

 private:
  DesktopFolders folders_;
  std::unique_ptr<profiles::SecretStore> secrets_;
  tavo_base::SystemClock clock_;
};

// The Downloads folder named in a user-dirs.dirs text (XDG_DOWNLOAD_DIR),
// with "$HOME" expanded; empty when the text does not name one.
std::filesystem::path download_dir_from_user_dirs(const std::string& text, const std::filesystem::path& home);

}  // namespace tavo_app_lib
