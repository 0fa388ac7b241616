#pragma once
// The shop connector for PrestaShop 9 shops reached through the Admin API:
// OAuth 2 client-credentials bearer tokens, the companion module's endpoints
// under "/admin-api/tavo/", and a step-by-step connection test.
//
//   auto connector = tavo_conn_ps9::Ps9Connector::create(
//       tavo_conn_ps9::Ps9Profile::from_settings(url, client_id, secret, dev_insecure_tls));
//   if (!connector) return std::unexpected(connector.error());
//   std::shared_ptr<tavo_connector::ShopConnector> shop = std::move(*connector);
//
// Secrets: the client secret goes only to "{url}/admin-api/access_token",
// and only over https:// unless the profile is a development one. Nothing
// here logs a request, a header, a token or a form body.
//
// Threads: any number of operations may run at once. The token cache is the
// only shared state; its lock is held through a whole scope negotiation, so
// callers arriving meanwhile wait and then reuse the fresh token.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_connector/http.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_conn_ps9 {

using tavo_connector::ShopResult;
using tavo_core::AppError;

// Connection settings, fixed for the connector's life.
struct Ps9Profile {
  std::string url;  // the shop root, without trailing "/"
  std::string client_id;
  std::string client_secret;  // kept as typed: never trimmed
  // A development shop: any server certificate is accepted, and the client
  // secret may travel over plain http://.
  bool accept_invalid_certs = false;

  // The settings of a stored profile: blanks around the URL and the client
  // id removed, then every trailing "/" of the URL.
  static Ps9Profile from_settings(std::string_view url, std::string_view client_id, std::string client_secret,
                                  bool dev_insecure_tls);
};

// The outcome of a scope negotiation: the token, its lifetime as the shop
// sent it, and the scopes the shop refused, in the order it refused them.
struct TokenGrant {
  std::string access_token;
  std::uint64_t lifetime_seconds = 0;
  std::vector<std::string> refused_scopes;
};

// The scope a token endpoint's hint names between the first two backticks
// ("Check the `tavo_write` scope" → "tavo_write"); none without a closed pair.
std::optional<std::string_view> scope_from_hint(std::string_view hint);

// The Admin API URL of a path: "{shop url without trailing /}/admin-api/{path
// without leading /}".
std::string admin_api_url(std::string_view shop_url, std::string_view path);

class Ps9Connector final : public tavo_connector::ShopConnector {
 public:
  // Builds the HTTP client (20 s per request, redirects returned, not
  // followed). `clock` times the token's expiry; the system clock when null.
  static std::expected<std::unique_ptr<Ps9Connector>, AppError> create(
      Ps9Profile profile, std::shared_ptr<const tavo_base::Clock> clock = nullptr);

  Ps9Connector(const Ps9Connector&) = delete;
  Ps9Connector& operator=(const Ps9Connector&) = delete;

  const Ps9Profile& profile() const { return profile_; }

  // A full scope negotiation, outside the token cache (neither read nor
  // written): the connection test shows what the shop grants.
  std::expected<TokenGrant, AppError> token_with_missing_scopes() const;
  // The cached token, negotiated anew once its lifetime less 60 s has passed.
  std::expected<std::string, AppError> bearer();
  // The shop refused `token` (401): the next operation negotiates a new one
  // instead of sending the dead token until it expires. The refused request
  // itself is not sent again.
  void forget_token(std::string_view token);
  // The module's metadata with a token the caller holds.
  ShopResult<tavo_connector::ShopMeta> fetch_meta(std::string_view access_token);

  // ShopConnector, in its order.
  ShopResult<tavo_connector::ShopMeta> meta() override;
  ShopResult<tavo_connector::ProductPage> products_page(std::uint64_t after_id, std::uint32_t limit) override;
  ShopResult<tavo_connector::ProductPage> products_by_ids(tavo_connector::IdList ids) override;
  ShopResult<std::vector<tavo_connector::CategoryRow>> categories() override;
  ShopResult<tavo_connector::Promos> promos(const tavo_connector::PromoQuery& query) override;
  ShopResult<tavo_connector::Combinations> combinations(tavo_connector::IdList product_ids) override;
  ShopResult<tavo_connector::OrdersPage> orders_page(std::uint64_t after_id, std::uint32_t limit,
                                                     std::uint32_t days) override;
  ShopResult<std::vector<tavo_connector::OrderRow>> orders_by_ids(tavo_connector::IdList ids) override;
  ShopResult<std::vector<tavo_connector::OrderLine>> order_lines(tavo_connector::IdList order_ids) override;
  ShopResult<tavo_connector::OrderPdf> order_pdf(const tavo_connector::PdfQuery& query) override;
  ShopResult<tavo_connector::JsonValue> order_detail(std::uint64_t id) override;
  ShopResult<tavo_connector::PeriodData> accounting(std::string_view from, std::string_view to) override;
  ShopResult<tavo_connector::JsonValue> customer_detail(std::uint64_t id) override;
  ShopResult<tavo_connector::JsonValue> cart_rules(std::optional<std::uint64_t> id) override;
  ShopResult<tavo_connector::CustomersPage> customers_page(std::uint64_t after_id, std::uint32_t limit) override;
  ShopResult<std::vector<tavo_connector::CustomerRow>> customers_by_ids(tavo_connector::IdList ids) override;
  ShopResult<tavo_connector::JsonValue> customers_by_product(std::string_view query) override;
  ShopResult<tavo_connector::TextsData> texts(tavo_connector::IdList ids) override;
  ShopResult<std::vector<tavo_connector::GroupRow>> customer_groups() override;
  ShopResult<tavo_connector::ProductFields> product_fields(tavo_connector::IdList ids,
                                                           std::span<const std::string> fields) override;
  ShopResult<std::vector<tavo_connector::NamedRef>> manufacturers() override;
  ShopResult<tavo_connector::JsonValue> category_texts(std::uint64_t id) override;
  ShopResult<tavo_connector::ChangesPage> changes(std::uint64_t cursor, std::uint32_t limit) override;
  tavo_connector::BulkResult bulk(const tavo_connector::BulkRequest& request) override;
  tavo_connector::ConnectionReport check() override;

 private:
  struct CachedToken {
    std::string access_token;
    std::uint64_t expiry_nanos = 0;  // on clock_'s monotonic reading
  };

  Ps9Connector(Ps9Profile profile, tavo_connector::HttpClient client, std::shared_ptr<const tavo_base::Clock> clock);

  // Every module request goes through here: sent once with `access_token`,
  // which is forgotten when the shop refuses it (401).
  tavo_connector::HttpResult send_with_token(tavo_connector::HttpRequest request, std::string_view access_token);
  // One GET of a module path with the cached token: the body of a 200
  // answer, or the error its status or transport gives.
  ShopResult<std::string> module_body(std::string_view path);
  template <class T>
  ShopResult<T> module_get(std::string_view path);
  // The member `member` of a module answer read as an untyped value.
  ShopResult<tavo_connector::JsonValue> module_member(std::string_view path, std::string_view member);

  Ps9Profile profile_;
  tavo_connector::HttpClient client_;
  std::shared_ptr<const tavo_base::Clock> clock_;

  std::mutex token_mutex_;  // held from the cache check until a new token is stored
  std::optional<CachedToken> token_cache_;
};

}  // namespace tavo_conn_ps9
