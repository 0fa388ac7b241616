#pragma once
// The only road from the rest of the application to a shop: every shop back
// end (webservice, Admin API) implements these operations, and every command
// of a session reaches its shop through one shared connector.
//
// Threads: operations are synchronous and run on worker threads; one
// connector serves all command tasks of its session, several operations at
// once. An implementation protects whatever state it keeps (a route
// decision, a token cache) itself, and a failed operation leaves the
// connector usable for the next call. No operation repeats a request.
//
// Paging is the caller's, never the connector's:
// - keyset paging (products_page, orders_page, customers_page): pass the last
//   id already read as `after_id` (0 for the first page); ask again after the
//   page's nextAfterId while its hasMore holds;
// - the change feed (changes): pass the stored cursor; the page carries
//   nextCursor, hasMore and resync;
// - id lists go into one request whatever their length (callers batch).
//
// Errors (AppError): Network for an unreachable shop or a transport failure,
// Auth for refused credentials or permissions, Validation for a set-up the
// user must fix or a refused bulk body, ModuleOutdated for a missing or
// incompatible module, Server for any other status and any unreadable
// answer. No connector produces Conflict: per-row conflicts of `bulk` travel
// inside its answer.
//
// Arguments are views the caller keeps alive for the call; results are the
// caller's.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/accounting_records.hpp"
#include "tavo_connector/bulk.hpp"
#include "tavo_connector/catalog_records.hpp"
#include "tavo_connector/changes.hpp"
#include "tavo_connector/connection_report.hpp"
#include "tavo_connector/customer_records.hpp"
#include "tavo_connector/json_value.hpp"
#include "tavo_connector/meta.hpp"
#include "tavo_connector/order_records.hpp"
#include "tavo_connector/product_records.hpp"
#include "tavo_connector/promo_records.hpp"
#include "tavo_connector/queries.hpp"

namespace tavo_connector {

template <class T>
using ShopResult = std::expected<T, tavo_core::AppError>;

using IdList = std::span<const std::uint64_t>;

// The operations in their fixed order; implementations declare them in the
// same order.
class ShopConnector {
 public:
  virtual ~ShopConnector() = default;

  // 1. The module's report; also the probe of the module: callers check
  // ShopMeta::compatibility before relying on other module resources.
  virtual ShopResult<ShopMeta> meta() = 0;
  // 2.
  virtual ShopResult<ProductPage> products_page(std::uint64_t after_id, std::uint32_t limit) = 0;
  // 3. missingIds names the requested products the shop no longer has.
  virtual ShopResult<ProductPage> products_by_ids(IdList ids) = 0;
  // 4.
  virtual ShopResult<std::vector<CategoryRow>> categories() = 0;
  // 5.
  virtual ShopResult<Promos> promos(const PromoQuery& query) = 0;
  // 6.
  virtual ShopResult<Combinations> combinations(IdList product_ids) = 0;
  // 7. `days` is handed to the module unchanged.
  virtual ShopResult<OrdersPage> orders_page(std::uint64_t after_id, std::uint32_t limit, std::uint32_t days) = 0;
  // 8. The rows of the page the module answers.
  virtual ShopResult<std::vector<OrderRow>> orders_by_ids(IdList ids) = 0;
  // 9.
  virtual ShopResult<std::vector<OrderLine>> order_lines(IdList order_ids) = 0;
  // 10.
  virtual ShopResult<OrderPdf> order_pdf(const PdfQuery& query) = 0;
  // 11. The module's answer as it came, whatever JSON value it holds.
  virtual ShopResult<JsonValue> order_detail(std::uint64_t id) = 0;
  // 12. First and last day of the period, "YYYY-MM-DD".
  virtual ShopResult<PeriodData> accounting(std::string_view from, std::string_view to) = 0;
  // 13. As it came.
  virtual ShopResult<JsonValue> customer_detail(std::uint64_t id) = 0;
  // 14. No id: the rule list; an id: that rule's usage. As it came.
  virtual ShopResult<JsonValue> cart_rules(std::optional<std::uint64_t> id) = 0;
  // 15.
  virtual ShopResult<CustomersPage> customers_page(std::uint64_t after_id, std::uint32_t limit) = 0;
  // 16. The rows of the page the module answers.
  virtual ShopResult<std::vector<CustomerRow>> customers_by_ids(IdList ids) = 0;
  // 17. `query` is already built by the caller and sent unchanged. As it came.
  virtual ShopResult<JsonValue> customers_by_product(std::string_view query) = 0;
  // 18.
  virtual ShopResult<TextsData> texts(IdList ids) = 0;
  // 19.
  virtual ShopResult<std::vector<GroupRow>> customer_groups() = 0;
  // 20. `fields` are extra-field keys such as "upc".
  virtual ShopResult<ProductFields> product_fields(IdList ids, std::span<const std::string> fields) = 0;
  // 21.
  virtual ShopResult<std::vector<NamedRef>> manufacturers() = 0;
  // 22. As it came.
  virtual ShopResult<JsonValue> category_texts(std::uint64_t id) = 0;
  // 23.
  virtual ShopResult<ChangesPage> changes(std::uint64_t cursor, std::uint32_t limit) = 0;
  // 24. Module refusals of single rows are results, not failures. The
  // request is sent once, never again by the transport; a failure says
  // whether the shop may have applied it anyway.
  virtual BulkResult bulk(const BulkRequest& request) = 0;
  // 25. Never fails: every problem is reported inside a step.
  virtual ConnectionReport check() = 0;
};

}  // namespace tavo_connector
