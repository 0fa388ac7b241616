#pragma once
// The configuration screen: facts about the installation and the open shop,
// a backup of the journal database, the page's per-shop documents
// (preferences and saved views), and the companion module's archive that
// the application carries.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::catalog {
class Current;
}  // namespace tavo_app_lib::catalog

namespace tavo_app_lib::settings {

using tavo_core::AppError;

// The application's own version, "major.minor.patch".
std::string_view app_version();
// "linux", and the machine's architecture as the kernel names it ("x86_64").
std::string_view os_name();
std::string machine_arch();

struct ModuleBundle {
  std::string version;  // trimmed "tavoro.version"; empty when missing or unreadable
  std::string sha256;   // of the whole archive, lower-case hex
  std::uint64_t bytes = 0;
};
const tavo_base::json::Kind& tavo_json_kind(const ModuleBundle*);

struct ShopInfo {
  std::string name;
  std::string url;
  std::string kind;  // "AdminApi" or "Webservice"
  std::string station;
  std::optional<std::string> module_version;
  std::optional<std::uint32_t> api_version;
  std::optional<std::string> ps_version;
  std::optional<std::string> php_version;
  std::vector<std::string> capabilities;
  std::optional<std::uint64_t> change_cursor;
  std::optional<std::string> meta_error;
  std::uint64_t products = 0;
  std::optional<std::int64_t> last_sync_at;
};
const tavo_base::json::Kind& tavo_json_kind(const ShopInfo*);

struct SettingsInfo {
  std::string app_version;
  std::string os;
  std::string arch;
  std::string data_dir;
  std::uint64_t cache_bytes = 0;
  std::uint64_t settings_bytes = 0;
  std::optional<ModuleBundle> module_bundled;
  std::optional<ShopInfo> shop;
};
const tavo_base::json::Kind& tavo_json_kind(const SettingsInfo*);

struct ModuleStatus {
  std::optional<std::string> installed;
  std::optional<std::string> bundled;
  std::vector<std::string> capabilities;
  std::optional<std::string> error;
};
const tavo_base::json::Kind& tavo_json_kind(const ModuleStatus*);

// --- routines shared with the other file-producing commands ----------------

// The "Vardelle" folder of the Downloads folder, created when missing.
std::expected<std::filesystem::path, AppError> downloads(const Host& host);
// Shows the file in the file manager; failures are ignored.
void reveal(Host& host, const std::filesystem::path& path);
// A file's size (symbolic links followed), 0 when it cannot be read.
std::uint64_t size(const std::filesystem::path& path);
// A platform or file error as Server with its text.
AppError err(const std::error_code& error);
AppError err(std::string text);

// --- resources carried by the application ----------------------------------

// The resource file `name`: in the host's resource folder, else (development
// builds only) in the source tree's. None when neither holds it.
std::optional<std::filesystem::path> bundled(const Host& host, std::string_view name);
// The module archive and its description; none without a readable archive.
// Read and hashed afresh on every call.
std::optional<std::pair<std::filesystem::path, ModuleBundle>> module_bundle(const Host& host);

// --- command bodies ----------------------------------------------------------

std::expected<SettingsInfo, AppError> settings_info(const Host& host, const catalog::Current& current);
// "settings-{unix seconds}.db" in the Downloads folder; answers its path.
std::expected<std::string, AppError> settings_backup(Host& host, bulk::JournalState& journal);

std::expected<std::optional<std::string>, AppError> prefs_get(const catalog::Current& current,
                                                              bulk::JournalState& journal);
// The text must be one JSON value; it is stored as received.
std::expected<void, AppError> prefs_set(const catalog::Current& current, bulk::JournalState& journal,
                                        std::string_view prefs);
std::expected<std::optional<std::string>, AppError> views_get(const catalog::Current& current,
                                                              bulk::JournalState& journal);
// Stored as received, never examined.
std::expected<void, AppError> views_set(const catalog::Current& current, bulk::JournalState& journal,
                                        std::string_view views);

// Copies the archive as "tavoro-{version}.zip" into the Downloads folder.
std::expected<std::string, AppError> module_zip_save(Host& host);
std::expected<ModuleStatus, AppError> module_status(const Host& host, const catalog::Current& current);

}  // namespace tavo_app_lib::settings
