// "settings_info": the installation (version, system, data folder sizes, the
// carried module archive) and the open shop as its module describes it.

#include <sys/utsname.h>

#include "catalog/catalog.hpp"
#include "catalog/catalog_info.hpp"
#include "settings/settings.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/json.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

#ifndef TAVO_APP_VERSION
#error "TAVO_APP_VERSION is set by the build"
#endif

namespace tavo_app_lib::settings {

namespace fs = std::filesystem;
namespace json = tavo_base::json;

// Gathers what the configuration screen shows about the installation and the open shop, and
// declares how both structures are written as JSON. settings_info first needs a data folder, then,
// if a shop is open, combines three sources: the session's profile, the answer of the shop's
// module, and the product count and last sync time of the local catalog. A silent module is
// reported inside the result, while a catalog that cannot be read fails the whole command. Folder
// sizes fall back to 0 instead of failing.
const json::Kind& tavo_json_kind(const ShopInfo*) {
  // Built once, on the first call; the unnamed pointer parameter is never read and serves only to
  // pick the overload by type.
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

// The optional shop and module_bundled members are themselves records, written through their own
// tavo_json_kind overloads.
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

namespace {

// Adds up the direct entries only, without descending: a subfolder counts for the size stat gives
// the folder itself, not for its contents. A folder that is missing or cannot be opened counts 0.
std::uint64_t folder_entries_size(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return 0;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    // A listing that fails midway keeps the total reached so far, so the figure is then a lower
    // bound.
    if (error) break;
    // An entry removed since it was listed adds 0, because size answers 0 when stat fails.
    total += size(entries->path());
  }
  return total;
}

// Joins the profile, known without asking the shop, with the module's answer. The products and
// last_sync_at fields keep their defaults here; settings_info fills them from the catalog.
ShopInfo shop_info(const catalog::Session& session, const tavo_connector::ShopResult<tavo_connector::ShopMeta>& meta) {
  ShopInfo info;
  info.name = session.shop_profile.name;
  info.url = session.shop_profile.url;
  info.kind = std::string(profiles::display_name(session.shop_profile.kind));
  info.station = session.shop_profile.station;
  // Either the module's fields are copied or meta_error is set, never both, so a reader can tell
  // an unreachable module from one that left an optional value out.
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

// A failed uname call gives "unknown", so the settings are still answered.
std::string machine_arch() {
  struct utsname name{};
  if (::uname(&name) != 0) return "unknown";
  return name.machine;
}

// With no open shop the shop member stays empty and the installation facts are still answered.
// Errors come only from a missing data folder or a failed catalog read.
std::expected<SettingsInfo, AppError> settings_info(const Host& host, const catalog::Current& current) {
  const fs::path data_dir = host.data_dir();
  // Checked first, since the cache and settings.db paths below are built on this folder; with an
  // empty one they would be relative to the working directory.
  if (data_dir.empty()) return std::unexpected(err("dossier de données introuvable : HOME n'est pas défini"));
  SettingsInfo info;
  if (const auto session = current.get()) {
    // The shop is asked with no lock held; its failure is reported inside.
    const auto meta =
        session->shop_connector
            ? session->shop_connector->meta()
            : tavo_connector::ShopResult<tavo_connector::ShopMeta>(std::unexpected(tavo_connector::module_missing()));
    // The count and the sync time are read in one visit to the store, after the module has
    // answered, so that the store is not held during that wait. Either failure leaves through the
    // same result.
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
    // A catalog with no stored sync time leaves last_sync_at empty, which is distinct from a time
    // of 0.
    if (const auto& stored = counted->second) shop.last_sync_at = catalog::parse_sync_seconds(*stored);
    info.shop = std::move(shop);
  }
  info.app_version = std::string(app_version());
  info.os = std::string(os_name());
  info.arch = machine_arch();
  info.data_dir = data_dir.string();
  info.cache_bytes = folder_entries_size(data_dir / "cache");
  info.settings_bytes = size(data_dir / "settings.db");
  // Only the description is kept; the archive's path, first in the pair, is dropped. Without a
  // readable archive the member stays empty and no error is raised.
  if (auto bundle = module_bundle(host)) info.module_bundled = std::move(bundle->second);
  return info;
}

}  // namespace tavo_app_lib::settings
