// The read operations: each builds its module path, sends one GET through
// module_get and returns the decoded record, taking it out of the answer's
// `data` or `extra` member where the module wraps it.

#include <nlohmann/json.hpp>

#include "tavo_base/json.hpp"
#include "tavo_conn_ps9/ps9_connector.hpp"

namespace tavo_conn_ps9 {

namespace json = tavo_base::json;
namespace tc = tavo_connector;

namespace {

// A module answer's member: null when the answer is null or lacks it. Any
// value other than an object or null cannot hold a member.
std::expected<nlohmann::json, AppError> unwrap(nlohmann::json&& value, std::string_view member, std::string_view path) {
  // A null answer counts as one without the member, so both give JSON null rather than an error.
  // Whether null is acceptable is left to whoever reads the result.
  if (value.is_null()) return nullptr;
  if (!value.is_object()) {
    return std::unexpected(AppError::server(std::string(path) + " illisible : objet JSON attendu autour de `" +
                                            std::string(member) + "`"));
  }
  auto it = value.find(member);
  if (it == value.end()) return nullptr;
  // Moves the member out of the caller's value, which must not be read afterwards.
  return std::move(*it);
}

// An unwrapped member read as a record; failures carry the operation's prefix.
template <class T>
ShopResult<T> read_member(ShopResult<tc::JsonValue>&& member, std::string_view prefix) {
  // Transport, status and unwrapping errors pass through unchanged; only a failed decoding gets
  // the prefix.
  if (!member) return std::unexpected(std::move(member.error()));
  auto record = json::read_value<T>(member->get());
  if (!record) return std::unexpected(AppError::server(std::string(prefix) + record.error()));
  return std::move(*record);
}

// Joins the parts in argument order: "tavo/products?afterId=", 40, "&limit=", 20 gives
// "tavo/products?afterId=40&limit=20". Text parts are appended as they are, with no escaping, so
// callers must pass text already fit for a query string.
template <class... Parts>
std::string path_of(const Parts&... parts) {
  std::string out;
  auto add = [&out](const auto& part) {
    // The decay matters: `part` is a const reference, which is_integral_v would reject, and a
    // number would then be appended as a single character instead of its digits.
    if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>) {
      out += std::to_string(part);
    } else {
      out += part;
    }
  };
  (add(parts), ...);
  return out;
}

}  // namespace

// Defined in this source file, so its instantiations have to be made here; a use from another
// source file would not find the definition.
template <class T>
ShopResult<T> Ps9Connector::module_get(std::string_view path) {
  auto body = module_body(path);
  // These errors already have their final text; only an undecodable body is worded here, with the
  // path in front.
  if (!body) return std::unexpected(std::move(body.error()));
  auto record = json::read_text<T>(*body);
  if (!record) return std::unexpected(AppError::server(std::string(path) + " illisible : " + record.error()));
  return std::move(*record);
}

// Reads the whole answer as untyped JSON, then keeps one member. A missing member is a success
// holding null, so callers that need a record pass the result on to read_member.
ShopResult<tc::JsonValue> Ps9Connector::module_member(std::string_view path, std::string_view member) {
  auto answer = module_get<nlohmann::json>(path);
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto value = unwrap(std::move(*answer), member, path);
  if (!value) return std::unexpected(std::move(value.error()));
  return tc::JsonValue(std::move(*value));
}

// Uses the cached token, whereas the connection test calls fetch_meta with its own. Both get the
// same error texts.
ShopResult<tc::ShopMeta> Ps9Connector::meta() {
  auto token = bearer();
  if (!token) return std::unexpected(std::move(token.error()));
  return fetch_meta(*token);
}

ShopResult<tc::ProductPage> Ps9Connector::products_page(std::uint64_t after_id, std::uint32_t limit) {
  return module_get<tc::ProductPage>(path_of("tavo/products?afterId=", after_id, "&limit=", limit));
}

ShopResult<tc::ProductPage> Ps9Connector::products_by_ids(tc::IdList ids) {
  return module_get<tc::ProductPage>(path_of("tavo/products?ids=", tc::join_ids(ids)));
}

ShopResult<std::vector<tc::CategoryRow>> Ps9Connector::categories() {
  auto list = module_get<tc::CategoryList>("tavo/categories");
  if (!list) return std::unexpected(std::move(list.error()));
  // The explicit move is needed because a member of a local is not moved implicitly; without it
  // the whole list would be copied.
  return std::move(list->items);
}

ShopResult<tc::Promos> Ps9Connector::promos(const tc::PromoQuery& query) {
  const std::string text = query.query();
  // An empty query drops the "?" as well, leaving the bare path.
  return module_get<tc::Promos>(text.empty() ? std::string("tavo/promos") : path_of("tavo/promos?", text));
}

ShopResult<tc::Combinations> Ps9Connector::combinations(tc::IdList product_ids) {
  return module_get<tc::Combinations>(path_of("tavo/combinations?products=", tc::join_ids(product_ids)));
}

ShopResult<tc::OrdersPage> Ps9Connector::orders_page(std::uint64_t after_id, std::uint32_t limit, std::uint32_t days) {
  return module_get<tc::OrdersPage>(path_of("tavo/orders?afterId=", after_id, "&limit=", limit, "&days=", days));
}

// The endpoint answers with the same record as orders_page; only its rows are kept.
ShopResult<std::vector<tc::OrderRow>> Ps9Connector::orders_by_ids(tc::IdList ids) {
  auto page = module_get<tc::OrdersPage>(path_of("tavo/orders?ids=", tc::join_ids(ids)));
  if (!page) return std::unexpected(std::move(page.error()));
  return std::move(page->items);
}

ShopResult<std::vector<tc::OrderLine>> Ps9Connector::order_lines(tc::IdList order_ids) {
  auto lines = module_get<tc::OrderLines>(path_of("tavo/order-lines?ids=", tc::join_ids(order_ids)));
  if (!lines) return std::unexpected(std::move(lines.error()));
  return std::move(lines->items);
}

ShopResult<tc::OrderPdf> Ps9Connector::order_pdf(const tc::PdfQuery& query) {
  return module_get<tc::OrderPdf>(path_of("tavo/order-pdf?", query.query()));
}

ShopResult<tc::JsonValue> Ps9Connector::order_detail(std::uint64_t id) {
  return module_member(path_of("tavo/order?id=", id), "data");
}

// Both bounds go into the path as given, without a check of their format or order.
ShopResult<tc::PeriodData> Ps9Connector::accounting(std::string_view from, std::string_view to) {
  return read_member<tc::PeriodData>(module_member(path_of("tavo/accounting?from=", from, "&to=", to), "data"),
                                     "comptabilité : ");
}

ShopResult<tc::JsonValue> Ps9Connector::customer_detail(std::uint64_t id) {
  return module_member(path_of("tavo/customer?id=", id), "data");
}

ShopResult<tc::JsonValue> Ps9Connector::cart_rules(std::optional<std::uint64_t> id) {
  // No id is sent as "id=0", so an absent id and an explicit 0 make the same request.
  return module_member(path_of("tavo/cart-rules?id=", id.value_or(0)), "data");
}

ShopResult<tc::CustomersPage> Ps9Connector::customers_page(std::uint64_t after_id, std::uint32_t limit) {
  return read_member<tc::CustomersPage>(
      module_member(path_of("tavo/customers?afterId=", after_id, "&limit=", limit), "data"), "clients : ");
}

// Shares the endpoint, wrapper and error prefix of customers_page, then drops everything but the
// rows.
ShopResult<std::vector<tc::CustomerRow>> Ps9Connector::customers_by_ids(tc::IdList ids) {
  auto page = read_member<tc::CustomersPage>(module_member(path_of("tavo/customers?ids=", tc::join_ids(ids)), "data"),
                                             "clients : ");
  if (!page) return std::unexpected(std::move(page.error()));
  return std::move(page->items);
}

// `query` is the complete parameter string, placed right after the "?".
ShopResult<tc::JsonValue> Ps9Connector::customers_by_product(std::string_view query) {
  return module_member(path_of("tavo/customers?", query), "data");
}

ShopResult<tc::TextsData> Ps9Connector::texts(tc::IdList ids) {
  return read_member<tc::TextsData>(module_member(path_of("tavo/texts?ids=", tc::join_ids(ids)), "data"), "textes : ");
}

// The groups sit two levels deep, as in {"data": {"groups": [...]}}, so the answer is unwrapped
// twice. If `data` is missing, the second unwrap receives null and gives null again, and the final
// decoding decides what that means. A `data` that is neither null nor an object is an error naming
// the path.
ShopResult<std::vector<tc::GroupRow>> Ps9Connector::customer_groups() {
  constexpr std::string_view kPath = "tavo/customers?groups=1";
  auto data = module_member(kPath, "data");
  if (!data) return std::unexpected(std::move(data.error()));
  // take() hands over the value held in `data`, which is not used after this.
  auto groups = unwrap(data->take(), "groups", kPath);
  if (!groups) return std::unexpected(std::move(groups.error()));
  return read_member<std::vector<tc::GroupRow>>(tc::JsonValue(std::move(*groups)), "groupes : ");
}

// Field names are joined with commas, so "name" and "price" give "&fields=name,price"; an empty
// span still sends "&fields=". The path is that of products_by_ids, but the result comes from
// `extra` instead of the product page.
ShopResult<tc::ProductFields> Ps9Connector::product_fields(tc::IdList ids, std::span<const std::string> fields) {
  std::string names;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) names += ',';
    names += fields[i];
  }
  return read_member<tc::ProductFields>(
      module_member(path_of("tavo/products?ids=", tc::join_ids(ids), "&fields=", names), "extra"), "champs produit : ");
}

ShopResult<std::vector<tc::NamedRef>> Ps9Connector::manufacturers() {
  auto list = module_get<tc::NamedRefItems>("tavo/manufacturers");
  if (!list) return std::unexpected(std::move(list.error()));
  return std::move(list->items);
}

// Same endpoint as texts(), selected by `category` instead of `ids`, and returned untyped.
ShopResult<tc::JsonValue> Ps9Connector::category_texts(std::uint64_t id) {
  return module_member(path_of("tavo/texts?category=", id), "data");
}

// The page is returned whole and nothing is remembered here: the caller supplies the cursor for
// each call.
ShopResult<tc::ChangesPage> Ps9Connector::changes(std::uint64_t cursor, std::uint32_t limit) {
  return module_get<tc::ChangesPage>(path_of("tavo/changes?cursor=", cursor, "&limit=", limit));
}

}  // namespace tavo_conn_ps9
