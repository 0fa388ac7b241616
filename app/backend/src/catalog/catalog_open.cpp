// "catalog_open": turns a saved profile into the open shop.

#include <algorithm>

#include "catalog/catalog.hpp"
#include "catalog/catalog_info.hpp"
#include "catalog/catalog_stores.hpp"
#include "profiles/connector.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_connector/http.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/sales_store.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib {
namespace json = tavo_base::json;
using tavo_core::AppError;
}  // namespace tavo_app_lib

namespace tavo_app_lib::catalog {

namespace {

constexpr std::chrono::seconds kImageTimeout{15};
// Shops move their images behind CDNs and rewrites: followed as a browser
// would, the shop's credentials staying with the shop.
constexpr std::uint32_t kImageRedirects = 10;

std::expected<void, AppError> create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(AppError::server(error.message()));
  return {};
}

}  // namespace

// Everything is built before `Current` changes: the first failure leaves the
// previous shop open, and what was built so far is closed again.
std::expected<CatalogInfo, AppError> catalog_open(Host& host, Current& current, CatalogStores& stores,
                                                  const std::string& profile_id) {
  // The id names the cache files: one that could leave the cache folder is
  // refused before anything is read or opened.
  if (auto valid = profiles::require_valid_profile_id(profile_id); !valid) return std::unexpected(valid.error());
  auto profiles_file = profiles::store(host);
  if (!profiles_file) return std::unexpected(profiles_file.error());
  auto list = profiles_file->list();
  if (!list) return std::unexpected(list.error());
  const auto found = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.id == profile_id; });
  if (found == list->end()) return std::unexpected(AppError::validation("profil introuvable"));

  auto secret = profiles::read_secret(host.secrets(), found->id);
  if (!secret) return std::unexpected(secret.error());
  auto shop = connector(found->kind, found->url, found->client_id, *secret, found->dev_insecure_tls);
  if (!shop) return std::unexpected(shop.error());

  const std::filesystem::path cache = host.data_dir() / "cache";
  if (auto made = create_folder(cache); !made) return std::unexpected(made.error());
  auto catalog = stores.open(cache / (found->id + ".db"));
  if (!catalog) return std::unexpected(catalog.error());
  auto http_auth = profiles::read_http_auth(host.secrets(), *found);
  auto sales = tavo_store::sales::SalesStore::open(cache / (found->id + "-sales.db"));
  if (!sales) return std::unexpected(sales.error());
  const std::filesystem::path thumbs = cache / "thumbs" / found->id;
  if (auto made = create_folder(thumbs); !made) return std::unexpected(made.error());
  auto images = tavo_connector::HttpClient::create(
      {.total_timeout = kImageTimeout, .insecure_tls = found->dev_insecure_tls, .max_redirects = kImageRedirects});
  if (!images) return std::unexpected(AppError::network(images.error()));

  auto session = std::make_shared<Session>();
  session->shop_profile = *found;
  session->shop_connector = std::move(*shop);
  session->catalog_store = std::move(catalog->cache);
  session->sales_store = std::make_shared<tavo_base::Guarded<tavo_store::sales::SalesStore>>(std::move(*sales));
  session->thumbs_dir = thumbs;
  session->image_client = std::make_shared<const tavo_connector::HttpClient>(std::move(*images));
  session->http_auth = std::move(http_auth);
  session->needs_full_sync = catalog->needs_full_sync;
  current.replace(session);
  return info(*session);
}

}  // namespace tavo_app_lib::catalog
