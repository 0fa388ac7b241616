/*
 * Implements the scripted connector. An operation turns its arguments into log text and hands both
 * to run, which logs the call under the mutex, then either takes a queued failure or copies the
 * handler, and calls that handler after unlocking. check walks the same path by hand, without the
 * failure step. The log, the handlers and the failure queues share the one mutex.
 */
#include "tavo_connector/testing/fake_connector.hpp"

#include <algorithm>
#include <array>

#include "tavo_base/json.hpp"

namespace tavo_connector::testing {

using tavo_core::AppError;

namespace {
// Indexed by the numeric value of Op, so the order must match the enum. With the size fixed at 25,
// an extra name does not compile, but a forgotten one leaves an empty name at the end.
constexpr std::array<std::string_view, 25> kOpNames = {
    "meta",
    "products_page",
    "products_by_ids",
    "categories",
    "promos",
    "combinations",
    "orders_page",
    "orders_by_ids",
    "order_lines",
    "order_pdf",
    "order_detail",
    "accounting",
    "customer_detail",
    "cart_rules",
    "customers_page",
    "customers_by_ids",
    "customers_by_product",
    "texts",
    "customer_groups",
    "product_fields",
    "manufacturers",
    "category_texts",
    "changes",
    "bulk",
    "check",
};

// Ids are logged in the order given, neither sorted nor stripped of duplicates.
std::string ids_arg(IdList ids) { return "ids=" + join_ids(ids); }
std::string page_arg(std::uint64_t after_id, std::uint32_t limit) {
  return "after_id=" + std::to_string(after_id) + "&limit=" + std::to_string(limit);
}
}  // namespace

// at() throws std::out_of_range for a value beyond the table instead of reading past its end.
std::string_view FakeConnector::op_name(Op op) { return kOpNames.at(static_cast<std::size_t>(op)); }

void FakeConnector::edit(const std::function<void(Handlers&)>& change) {
  // The callback runs while this lock is held and std::mutex is not recursive, so it must not call
  // back into the same fake.
  std::lock_guard lock(mutex_);
  change(handlers_);
}

// New errors line up behind those already waiting for the operation, so calls with different
// errors fail in the order they were queued. Each entry is a copy of the error, used up by one
// call.
void FakeConnector::fail_next(Op op, AppError error, std::size_t times) {
  std::lock_guard lock(mutex_);
  auto& queue = failures_[op];
  for (std::size_t i = 0; i < times; ++i) queue.push_back(error);
}

void FakeConnector::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

// Returns a copy made under the lock, so a test can walk through it while other threads go on
// logging.
std::vector<FakeConnector::Call> FakeConnector::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<FakeConnector::Call> FakeConnector::calls(Op op) const {
  std::lock_guard lock(mutex_);
  std::vector<Call> out;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out), [op](const Call& c) { return c.op == op; });
  return out;
}

std::size_t FakeConnector::call_count(Op op) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; }));
}

void FakeConnector::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

ShopMeta FakeConnector::compatible_meta() {
  ShopMeta meta;
  meta.module_version = "0.21.0";
  // Follows the shared constant, so the report keeps matching when that constant is raised; the
  // other versions are fixed texts.
  meta.api_version = kModuleApiVersion;
  meta.ps_version = "8.1.2";
  meta.php_version = "8.1.0";
  meta.shop_ids = {1};
  return meta;
}

// Sorts pointers, so the input keeps its order and just the rows of the page are copied. For ids
// 5, 2, 9 with after_id 2 and limit 1, the candidates are 5 and 9: the page holds 5, has_more is
// true and next_after_id is 5.
ProductPage FakeConnector::page_of(const std::vector<ProductRow>& rows, std::uint64_t after_id, std::uint32_t limit) {
  std::vector<const ProductRow*> sorted;
  for (const auto& row : rows) {
    // Strictly greater, so passing next_after_id back in does not return the same row twice.
    if (row.id > after_id) sorted.push_back(&row);
  }
  std::sort(sorted.begin(), sorted.end(), [](const ProductRow* a, const ProductRow* b) { return a->id < b->id; });
  ProductPage page;
  const std::size_t count = std::min<std::size_t>(sorted.size(), limit);
  for (std::size_t i = 0; i < count; ++i) page.items.push_back(*sorted[i]);
  page.has_more = sorted.size() > count;
  // back() on an empty vector is undefined, so an empty page leaves next_after_id at its initial
  // value.
  if (!page.items.empty()) page.next_after_id = page.items.back().id;
  return page;
}

// The slot pointer picks the handler and also fixes R and the handler's parameter types. The
// arguments are deduced apart as P, so they need to be convertible, not identical. R must accept a
// std::unexpected holding an AppError.
template <class R, class... A, class... P>
R FakeConnector::run(Op op, std::string args, std::function<R(A...)> Handlers::* slot, P&&... params) {
  std::function<R(A...)> handler;
  {
    std::lock_guard lock(mutex_);
    // Logged before anything can fail, so calls that hit a queued error or have no handler are
    // counted too.
    calls_.push_back(Call{op, std::move(args)});
    // A queue stays in the map after its last error is taken, so finding the key is not enough.
    if (auto it = failures_.find(op); it != failures_.end() && !it->second.empty()) {
      // Moved out first, because pop_front destroys the element.
      AppError error = std::move(it->second.front());
      it->second.pop_front();
      return std::unexpected(std::move(error));
    }
    // A copy, so the handler can run without the lock; an edit made meanwhile affects later calls,
    // not this one.
    handler = handlers_.*slot;
  }
  if (!handler) {
    return std::unexpected(
        AppError::server("fake connector: no answer scripted for `" + std::string(op_name(op)) + "`"));
  }
  return handler(std::forward<P>(params)...);
}

ShopResult<ShopMeta> FakeConnector::meta() { return run(Op::Meta, {}, &Handlers::meta); }

ShopResult<ProductPage> FakeConnector::products_page(std::uint64_t after_id, std::uint32_t limit) {
  return run(Op::ProductsPage, page_arg(after_id, limit), &Handlers::products_page, after_id, limit);
}

ShopResult<ProductPage> FakeConnector::products_by_ids(IdList ids) {
  return run(Op::ProductsByIds, ids_arg(ids), &Handlers::products_by_ids, ids);
}

ShopResult<std::vector<CategoryRow>> FakeConnector::categories() {
  return run(Op::Categories, {}, &Handlers::categories);
}

ShopResult<Promos> FakeConnector::promos(const PromoQuery& query) {
  // The log gets the query's text, while the handler receives the query object itself.
  return run(Op::Promos, query.query(), &Handlers::promos, query);
}

ShopResult<Combinations> FakeConnector::combinations(IdList product_ids) {
  return run(Op::Combinations, ids_arg(product_ids), &Handlers::combinations, product_ids);
}

ShopResult<OrdersPage> FakeConnector::orders_page(std::uint64_t after_id, std::uint32_t limit, std::uint32_t days) {
  // For after_id 0, limit 50 and days 30 the log reads "after_id=0&limit=50&days=30".
  return run(Op::OrdersPage, page_arg(after_id, limit) + "&days=" + std::to_string(days), &Handlers::orders_page,
             after_id, limit, days);
}

ShopResult<std::vector<OrderRow>> FakeConnector::orders_by_ids(IdList ids) {
  return run(Op::OrdersByIds, ids_arg(ids), &Handlers::orders_by_ids, ids);
}

ShopResult<std::vector<OrderLine>> FakeConnector::order_lines(IdList order_ids) {
  return run(Op::OrderLines, ids_arg(order_ids), &Handlers::order_lines, order_ids);
}

ShopResult<OrderPdf> FakeConnector::order_pdf(const PdfQuery& query) {
  return run(Op::OrderPdf, query.query(), &Handlers::order_pdf, query);
}

ShopResult<JsonValue> FakeConnector::order_detail(std::uint64_t id) {
  return run(Op::OrderDetail, "id=" + std::to_string(id), &Handlers::order_detail, id);
}

ShopResult<PeriodData> FakeConnector::accounting(std::string_view from, std::string_view to) {
  return run(Op::Accounting, "from=" + std::string(from) + "&to=" + std::string(to), &Handlers::accounting, from, to);
}

ShopResult<JsonValue> FakeConnector::customer_detail(std::uint64_t id) {
  return run(Op::CustomerDetail, "id=" + std::to_string(id), &Handlers::customer_detail, id);
}

ShopResult<JsonValue> FakeConnector::cart_rules(std::optional<std::uint64_t> id) {
  // Without an id the logged text is empty, and the handler still receives the empty optional.
  return run(Op::CartRules, id ? "id=" + std::to_string(*id) : std::string(), &Handlers::cart_rules, id);
}

ShopResult<CustomersPage> FakeConnector::customers_page(std::uint64_t after_id, std::uint32_t limit) {
  return run(Op::CustomersPage, page_arg(after_id, limit), &Handlers::customers_page, after_id, limit);
}

ShopResult<std::vector<CustomerRow>> FakeConnector::customers_by_ids(IdList ids) {
  return run(Op::CustomersByIds, ids_arg(ids), &Handlers::customers_by_ids, ids);
}

ShopResult<JsonValue> FakeConnector::customers_by_product(std::string_view query) {
  return run(Op::CustomersByProduct, std::string(query), &Handlers::customers_by_product, query);
}

ShopResult<TextsData> FakeConnector::texts(IdList ids) { return run(Op::Texts, ids_arg(ids), &Handlers::texts, ids); }

ShopResult<std::vector<GroupRow>> FakeConnector::customer_groups() {
  return run(Op::CustomerGroups, {}, &Handlers::customer_groups);
}

ShopResult<ProductFields> FakeConnector::product_fields(IdList ids, std::span<const std::string> fields) {
  std::string field_list;
  // Ids {4} with fields "name" and "price" are logged as "ids=4&fields=name,price".
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) field_list += ',';
    field_list += fields[i];
  }
  return run(Op::ProductFields, ids_arg(ids) + "&fields=" + field_list, &Handlers::product_fields, ids, fields);
}

ShopResult<std::vector<NamedRef>> FakeConnector::manufacturers() {
  return run(Op::Manufacturers, {}, &Handlers::manufacturers);
}

ShopResult<JsonValue> FakeConnector::category_texts(std::uint64_t id) {
  return run(Op::CategoryTexts, "category=" + std::to_string(id), &Handlers::category_texts, id);
}

ShopResult<ChangesPage> FakeConnector::changes(std::uint64_t cursor, std::uint32_t limit) {
  return run(Op::Changes, "cursor=" + std::to_string(cursor) + "&limit=" + std::to_string(limit), &Handlers::changes,
             cursor, limit);
}

BulkResult FakeConnector::bulk(const BulkRequest& request) {
  return run(Op::Bulk, tavo_base::json::write(request), &Handlers::bulk, request);
}

// Does not go through run, which would consult the failure queue and report a missing handler as
// an error. Here a missing handler gives a default report.
ConnectionReport FakeConnector::check() {
  std::function<ConnectionReport()> handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{Op::Check, {}});
    handler = handlers_.check;
  }
  return handler ? handler() : ConnectionReport{};
}

}  // namespace tavo_connector::testing
