#pragma once
// The shop connector for profiles of kind "webservice": PrestaShop 1.6 to 9
// reached with a webservice key. Standard resources are only looked at by
// the connection test; everything else goes through the companion module's
// resources (tavo_products, tavo_bulk, …), which PrestaShop serves under
// "/api/" from 1.7 on and only through the module's front controller on 1.5
// and 1.6. Which of the two roads a shop needs is decided once per
// connector, from the version header of the index, on the first module
// request.
//
// Threads: one connector serves every command of a session at once. Its
// only mutable state is that route decision, taken by exactly one caller
// while concurrent first callers wait for it; nothing else is locked, and no
// request is ever repeated.

#include <chrono>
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
#include "tavo_conn_webservice/permission_index.hpp"
#include "tavo_connector/http.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_conn_webservice {

using tavo_connector::ShopResult;
using tavo_core::AppError;

struct WebserviceProfile {
  std::string url;            // shop root, already trimmed, without trailing "/"
  std::string key;            // the webservice key, trimmed
  bool insecure_tls = false;  // accept any certificate (a development shop)
};

// From connecting until the whole answer has been read, bulk writes included.
inline constexpr std::chrono::milliseconds kRequestTimeout{std::chrono::seconds{20}};

struct WebserviceIndex {
  // The "psws-version" header when it is visible ASCII text.
  std::optional<std::string> version;
  PermissionMap permissions;
};

// Whether a shop of this version serves module resources only through the
// module's front controller (PrestaShop 1.5 and 1.6).
bool version_uses_bridge(const std::optional<std::string>& version);

class WebserviceConnector final : public tavo_connector::ShopConnector {
 public:
  // Fails with Network when the HTTP client cannot be built.
  static std::expected<std::unique_ptr<WebserviceConnector>, AppError> create(
      WebserviceProfile profile, std::chrono::milliseconds total_timeout = kRequestTimeout);

  WebserviceConnector(const WebserviceConnector&) = delete;
  WebserviceConnector& operator=(const WebserviceConnector&) = delete;

  const WebserviceProfile& profile() const { return profile_; }

  // GET "{url}/api/": the version header and the permission map.
  ShopResult<WebserviceIndex> index() const;
  // The route decision, taken on first use from the index; an index that
  // fails decides the direct route for the connector's whole life.
  bool uses_bridge() const;
  // The full URL of a module resource ("tavo_products?ids=1,2"); the
  // resource and its query are used as given, never percent-encoded.
  std::string module_url(std::string_view resource) const;
  // The module's report (tavo_meta); another API version is not refused here.
  ShopResult<tavo_connector::ShopMeta> fetch_meta() const;

  // The operations, in interface order.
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
  WebserviceConnector(WebserviceProfile profile, tavo_connector::HttpClient client);

  // Every request carries the key as the basic-auth user, empty password.
  tavo_connector::HttpResult send(tavo_connector::HttpRequest request) const;
  // Takes the route decision unless one is already taken.
  void settle_bridge(bool bridge) const;
  // The body of a 200 answer to a GET of a module resource, or the error
  // its status or transport gives.
  ShopResult<std::string> module_get_body(std::string_view resource) const;
  // module_get_body, then the body decoded as T ("{} illisible : {}").
  template <class T>
  ShopResult<T> module_get(std::string_view resource) const;

  WebserviceProfile profile_;
  tavo_connector::HttpClient client_;
  mutable std::once_flag bridge_decided_;
  mutable bool bridge_ = false;  // written once, under bridge_decided_
};

}  // namespace tavo_conn_webservice
