#include "settings/settings.hpp"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <charconv>
#include <system_error>

#include "catalog/catalog.hpp"
#include "catalog/catalog_info.hpp"
#include "files/downloads.hpp"
#include "journal/ui_state.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/sha256.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

#ifndef TAVO_APP_VERSION
#error "TAVO_APP_VERSION is set by the build"
#endif

namespace tavo_app_lib::settings {

namespace fs = std::filesystem;
namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const ModuleBundle*) {
  static const json::Record<ModuleBundle> kind{"ModuleBundle", json::field("version", &ModuleBundle::version),
                                               json::field("sha256", &ModuleBundle::sha256),
                                               json::field("bytes", &ModuleBundle::bytes)};
  return kind;
}

const json::Kind& tavo_json_kind(const ShopInfo*) {
  static const json::Record<ShopInfo> kind{"ShopInfo",
                                           json::field("name", &ShopInfo::name),
                                           json::field("url", &ShopInfo::url),
                                           json::field("kind", &ShopInfo::kind),
                                           json::field("station", &ShopInfo::station),
                                           json::field("moduleVersion", &ShopInfo::module_version),
                                           json::field("apiVersion", &ShopInfo::api_version),
                                           json::field("psVersion", &ShopInfo::ps_version),
                                           json::field("phpVersion", &ShopInfo::php_version),
                                           json::field("capabilities", &ShopInfo::capabilities),
                                           json::field("changeCursor", &ShopInfo::change_cursor),
                                           json::field("metaError", &ShopInfo::meta_error),
                                           json::field("products", &ShopInfo::products),
                                           json::field("lastSyncAt", &ShopInfo::last_sync_at)};
  return kind;
}

const json::Kind& tavo_json_kind(const SettingsInfo*) {
  static const json::Record<SettingsInfo> kind{"SettingsInfo",
                                               json::field("appVersion", &SettingsInfo::app_version),
                                               json::field("os", &SettingsInfo::os),
                                               json::field("arch", &SettingsInfo::arch),
                                               json::field("dataDir", &SettingsInfo::data_dir),
                                               json::field("cacheBytes", &SettingsInfo::cache_bytes),
                                               json::field("settingsBytes", &SettingsInfo::settings_bytes),
                                               json::field("moduleBundled", &SettingsInfo::module_bundled),
                                               json::field("shop", &SettingsInfo::shop)};
  return kind;
}

const json::Kind& tavo_json_kind(const ModuleStatus*) {
  static const json::Record<ModuleStatus> kind{"ModuleStatus", json::field("installed", &ModuleStatus::installed),
                                               json::field("bundled", &ModuleStatus::bundled),
                                               json::field("capabilities", &ModuleStatus::capabilities),
                                               json::field("error", &ModuleStatus::error)};
  return kind;
}

namespace {

constexpr std::string_view kArchiveName = "tavoro.zip";
constexpr std::string_view kVersionName = "tavoro.version";

std::uint64_t folder_entries_size(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return 0;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    total += size(entries->path());
  }
  return total;
}

ShopInfo shop_info(const catalog::Session& session, const tavo_connector::ShopResult<tavo_connector::ShopMeta>& meta) {
  ShopInfo info;
  info.name = session.shop_profile.name;
  info.url = session.shop_profile.url;
  info.kind = std::string(profiles::display_name(session.shop_profile.kind));
  info.station = session.shop_profile.station;
  if (meta) {
    info.module_version = meta->module_version;
    info.api_version = meta->api_version;
    info.ps_version = meta->ps_version;
    info.php_version = meta->php_version;
    info.capabilities = meta->capabilities;
    info.change_cursor = meta->change_cursor;
  } else {
    info.meta_error = meta.error().display();
  }
  return info;
}

}  // namespace

std::string_view app_version() { return TAVO_APP_VERSION; }

std::string_view os_name() { return "linux"; }

std::string machine_arch() {
  struct utsname name{};
  if (::uname(&name) != 0) return "unknown";
  return name.machine;
}

std::expected<fs::path, AppError> downloads(const Host& host) {
  const fs::path base = host.downloads_dir();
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

std::optional<fs::path> bundled(const Host& host, std::string_view name) {
  std::vector<fs::path> candidates;
  if (const fs::path resources = host.resource_dir(); !resources.empty()) candidates.push_back(resources / name);
#ifdef TAVO_DEV_RESOURCE_DIR
  // A development build run from the source tree finds what the tree holds.
  candidates.push_back(fs::path(TAVO_DEV_RESOURCE_DIR) / name);
#endif
  for (const fs::path& candidate : candidates) {
    struct stat info{};
    if (::stat(candidate.c_str(), &info) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<std::pair<fs::path, ModuleBundle>> module_bundle(const Host& host) {
  const auto archive = bundled(host, kArchiveName);
  if (!archive) return std::nullopt;
  auto bytes = tavo_base::read_file(*archive);
  if (!bytes) return std::nullopt;
  ModuleBundle bundle;
  if (const auto version_file = bundled(host, kVersionName)) {
    if (auto text = tavo_base::read_file(*version_file); text && tavo_base::unicode::is_valid_utf8(*text)) {
      bundle.version = std::string(tavo_base::unicode::trim(*text));
    }
  }
  bundle.sha256 = tavo_base::sha256_hex(*bytes);
  bundle.bytes = bytes->size();
  return std::pair{*archive, std::move(bundle)};
}

std::expected<SettingsInfo, AppError> settings_info(const Host& host, const catalog::Current& current) {
  const fs::path data_dir = host.data_dir();
  if (data_dir.empty()) return std::unexpected(err("dossier de données introuvable : HOME n'est pas défini"));
  SettingsInfo info;
  if (const auto session = current.get()) {
    // The shop is asked with no lock held; its failure is reported inside.
    const auto meta =
        session->shop_connector
            ? session->shop_connector->meta()
            : tavo_connector::ShopResult<tavo_connector::ShopMeta>(std::unexpected(tavo_connector::module_missing()));
    auto counted = session->catalog_store->with(
        [](tavo_store::Store& store) -> std::expected<std::pair<std::uint64_t, std::optional<std::string>>, AppError> {
          auto products = store.count();
          if (!products) return std::unexpected(products.error());
          auto last_sync = store.state("last_sync_at");
          if (!last_sync) return std::unexpected(last_sync.error());
          return std::pair{*products, std::move(*last_sync)};
        });
    if (!counted) return std::unexpected(counted.error());
    ShopInfo shop = shop_info(*session, meta);
    shop.products = counted->first;
    if (const auto& stored = counted->second) shop.last_sync_at = catalog::parse_sync_seconds(*stored);
    info.shop = std::move(shop);
  }
  info.app_version = std::string(app_version());
  info.os = std::string(os_name());
  info.arch = machine_arch();
  info.data_dir = data_dir.string();
  info.cache_bytes = folder_entries_size(data_dir / "cache");
  info.settings_bytes = size(data_dir / "settings.db");
  if (auto bundle = module_bundle(host)) info.module_bundled = std::move(bundle->second);
  return info;
}

std::expected<std::string, AppError> settings_backup(Host& host, bulk::JournalState& journal) {
  const auto folder = downloads(host);
  if (!folder) return std::unexpected(folder.error());
  const fs::path path = *folder / ("settings-" + std::to_string(host.clock().unix_seconds()) + ".db");
  auto written = journal.with([&](tavo_store::journal::Journal& j) { return j.backup_to(path); });
  if (!written) return std::unexpected(written.error());
  reveal(host, path);
  return path.string();
}

std::expected<std::optional<std::string>, AppError> prefs_get(const catalog::Current& current,
                                                              bulk::JournalState& journal) {
  return ui_state::get_for_shop(current, journal, ui_state::kPrefs);
}

std::expected<void, AppError> prefs_set(const catalog::Current& current, bulk::JournalState& journal,
                                        std::string_view prefs) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  if (auto parsed = json::Document::parse(prefs, false); !parsed) {
    return std::unexpected(AppError::validation("préférences illisibles : " + parsed.error()));
  }
  return ui_state::set_for_shop(**session, journal, ui_state::kPrefs, prefs);
}

std::expected<std::optional<std::string>, AppError> views_get(const catalog::Current& current,
                                                              bulk::JournalState& journal) {
  return ui_state::get_for_shop(current, journal, ui_state::kViews);
}

std::expected<void, AppError> views_set(const catalog::Current& current, bulk::JournalState& journal,
                                        std::string_view views) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  return ui_state::set_for_shop(**session, journal, ui_state::kViews, views);
}

std::expected<std::string, AppError> module_zip_save(Host& host) {
  const auto bundle = module_bundle(host);
  if (!bundle) return std::unexpected(err("zip du module absent de l'app (module/build-zip.sh)"));
  const auto folder = downloads(host);
  if (!folder) return std::unexpected(folder.error());
  // The version is outside text that names a file.
  const std::string version = import::safe_file_name(bundle->second.version);
  const fs::path target = *folder / ("tavoro-" + (version.empty() ? std::string("module") : version) + ".zip");
  if (auto copied = tavo_base::copy_file_atomic(bundle->first, target); !copied) {
    return std::unexpected(err(copied.error()));
  }
  reveal(host, target);
  return target.string();
}

std::expected<ModuleStatus, AppError> module_status(const Host& host, const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  ModuleStatus status;
  if (auto bundle = module_bundle(host); bundle && !bundle->second.version.empty()) {
    status.bundled = bundle->second.version;
  }
  const auto meta =
      (*session)->shop_connector
          ? (*session)->shop_connector->meta()
          : tavo_connector::ShopResult<tavo_connector::ShopMeta>(std::unexpected(tavo_connector::module_missing()));
  if (!meta) {
    status.error = meta.error().display();
    return status;
  }
  status.installed = meta->module_version;
  status.capabilities = meta->capabilities;
  if (auto compatible = meta->compatibility(); !compatible) status.error = compatible.error().display();
  return status;
}

}  // namespace tavo_app_lib::settings
