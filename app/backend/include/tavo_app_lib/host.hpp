#pragma once
// What a host (the desktop window, or the headless driver) gives the back end:
// its folders, its clock, a way to reach the page with events, and the
// desktop's file opener. Commands receive it as the application handle.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavo_base {
class Clock;
}

namespace tavo_app_lib {

namespace profiles {
class SecretStore;
}

// The subfolder of the Downloads folder that holds the files written for the
// user.
inline constexpr std::string_view kDownloadsSubfolder = "Vardelle";

class Host {
 public:
  virtual ~Host() = default;

  // The application data directory ("settings.db", "profiles.json", "cache").
  // Empty when it cannot be resolved (no home folder).
  virtual std::filesystem::path data_dir() const = 0;
  // The application cache directory (merged PDFs and other disposable
  // files). Empty when it cannot be resolved.
  virtual std::filesystem::path cache_dir() const = 0;
  // The folder where bundled resources (the companion module) live.
  virtual std::filesystem::path resource_dir() const = 0;
  // The user's Downloads folder (files for the user go in its "Vardelle"
  // subfolder). Empty when it cannot be resolved.
  virtual std::filesystem::path downloads_dir() const = 0;

  virtual const tavo_base::Clock& clock() const = 0;

  // Where shop secrets are kept (the desktop keyring).
  virtual profiles::SecretStore& secrets() = 0;

  // Sends an event to the page; `payload_json` is the event's JSON payload.
  // Safe to call from any thread.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // Opens a file (or a folder) with the desktop's handler without waiting
  // for it; the error says why the handler could not be started. Shows a
  // file in the file manager, also without waiting for it; failures there
  // are ignored, as a desktop would.
  virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
  virtual void reveal_path(const std::filesystem::path& path) = 0;

  // Replaces the running application with `executable` (the version an
  // update just installed). Returns only when that fails.
  virtual void restart(const std::filesystem::path& executable) = 0;
};

}  // namespace tavo_app_lib
