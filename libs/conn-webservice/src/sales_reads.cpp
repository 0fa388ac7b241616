// The sales side of the module: orders, their lines and documents,
// customers and groups, promotions, cart rules and accounting periods.

#include <string>

#include "module_get.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"

namespace tavo_conn_webservice {

namespace tc = tavo_connector;

namespace {

// Customer pages are read through an untyped value first, so that a key the
// module repeats keeps its last value instead of failing the page.
ShopResult<tc::CustomersPage> customers_from(ShopResult<tc::JsonValue> answer) {
  // An error from the fetch passes through unchanged, so the caller can still tell a refused key
  // or an unreachable shop from a page that could not be read.
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto page = tavo_base::json::read_value<tc::CustomersPage>(**answer);
  // A page that does not fit CustomersPage becomes a Server error whose text starts with "clients
  // : " and ends with the reader's own reason.
  if (!page) return std::unexpected(AppError::server("clients : " + page.error()));
  return std::move(*page);
}

}  // namespace

ShopResult<tc::Promos> WebserviceConnector::promos(const tc::PromoQuery& query) {
  const std::string text = query.query();
  // The question mark is added only when there is query text: "a=1" gives "tavo_promos?a=1", while
  // no text gives plain "tavo_promos".
  return module_get<tc::Promos>(text.empty() ? std::string("tavo_promos") : "tavo_promos?" + text);
}

ShopResult<tc::OrdersPage> WebserviceConnector::orders_page(std::uint64_t after_id, std::uint32_t limit,
                                                            std::uint32_t days) {
  // All three values are sent even when they are zero; 0, 500 and 30 give
  // "tavo_orders?after_id=0&limit=500&days=30".
  return module_get<tc::OrdersPage>("tavo_orders?after_id=" + std::to_string(after_id) +
                                    "&limit=" + std::to_string(limit) + "&days=" + std::to_string(days));
}

// Reads the same resource as orders_page, but picks orders by id and keeps just the rows; whatever
// else the page carries is dropped. An empty list is not cut short here: the request still goes
// out.
ShopResult<std::vector<tc::OrderRow>> WebserviceConnector::orders_by_ids(tc::IdList ids) {
  auto page = module_get<tc::OrdersPage>("tavo_orders?ids=" + tc::join_ids(ids));
  if (!page) return std::unexpected(std::move(page.error()));
  return std::move(page->items);
}

ShopResult<std::vector<tc::OrderLine>> WebserviceConnector::order_lines(tc::IdList order_ids) {
  auto lines = module_get<tc::OrderLines>("tavo_order_lines?ids=" + tc::join_ids(order_ids));
  if (!lines) return std::unexpected(std::move(lines.error()));
  return std::move(lines->items);
}

// Unlike promos, the question mark is put in whatever the query holds.
ShopResult<tc::OrderPdf> WebserviceConnector::order_pdf(const tc::PdfQuery& query) {
  return module_get<tc::OrderPdf>("tavo_order_pdf?" + query.query());
}

ShopResult<tc::JsonValue> WebserviceConnector::order_detail(std::uint64_t id) {
  return module_get<tc::JsonValue>("tavo_order?id=" + std::to_string(id));
}

ShopResult<tc::PeriodData> WebserviceConnector::accounting(std::string_view from, std::string_view to) {
  // Both bounds go into the URL exactly as given, without escaping or a date check, so the caller
  // must pass text that is fit for a query string.
  return module_get<tc::PeriodData>("tavo_accounting?from=" + std::string(from) + "&to=" + std::string(to));
}

ShopResult<tc::JsonValue> WebserviceConnector::customer_detail(std::uint64_t id) {
  return module_get<tc::JsonValue>("tavo_customer?id=" + std::to_string(id));
}

// No id and id 0 produce the same request, so a caller cannot ask for a rule numbered 0.
ShopResult<tc::JsonValue> WebserviceConnector::cart_rules(std::optional<std::uint64_t> id) {
  // The module reads id 0 as "every rule".
  return module_get<tc::JsonValue>("tavo_cart_rules?id=" + std::to_string(id.value_or(0)));
}

ShopResult<tc::CustomersPage> WebserviceConnector::customers_page(std::uint64_t after_id, std::uint32_t limit) {
  // The page is fetched untyped and handed to customers_from; asking module_get for CustomersPage
  // directly would lose the tolerance for repeated keys.
  return customers_from(module_get<tc::JsonValue>("tavo_customers?after_id=" + std::to_string(after_id) +
                                                  "&limit=" + std::to_string(limit)));
}

ShopResult<std::vector<tc::CustomerRow>> WebserviceConnector::customers_by_ids(tc::IdList ids) {
  auto page = customers_from(module_get<tc::JsonValue>("tavo_customers?ids=" + tc::join_ids(ids)));
  if (!page) return std::unexpected(std::move(page.error()));
  return std::move(page->items);
}

// The query is appended as it stands after the question mark, so names, values and escaping are
// the caller's work.
ShopResult<tc::JsonValue> WebserviceConnector::customers_by_product(std::string_view query) {
  return module_get<tc::JsonValue>("tavo_customers?" + std::string(query));
}

ShopResult<std::vector<tc::GroupRow>> WebserviceConnector::customer_groups() {
  // Groups come from the customers resource too, selected by groups=1; the answer is an object
  // from which read_member takes the list.
  auto answer = module_get<tc::JsonValue>("tavo_customers?groups=1");
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_member<std::vector<tc::GroupRow>>(*answer, "groups", "groupes");
}

}  // namespace tavo_conn_webservice
