#pragma once
// An in-memory ShopConnector for unit tests: each operation answers through
// a handler the test scripts, may be told to fail, and is logged. Safe to
// call from several threads at once; handlers run outside the fake's lock,
// so they may block or call the fake again.
//
//   FakeConnector shop;
//   shop.edit([](FakeConnector::Handlers& h) {
//     h.products_page = [](std::uint64_t after, std::uint32_t limit) -> ShopResult<ProductPage> { ... };
//   });
//   shop.fail_next(FakeConnector::Op::Bulk, AppError::network("coupé"));
//   ... run the code under test ...
//   EXPECT_EQ(shop.calls(FakeConnector::Op::ProductsPage).size(), 2);
//
// An operation without a handler fails with a Server error naming it, so a
// test sees at once which answer it forgot; `check` without a handler
// returns an empty report.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_connector/shop_connector.hpp"

namespace tavo_connector::testing {

class FakeConnector final : public ShopConnector {
 public:
  // The operations in interface order.
  enum class Op {
    Meta,
    ProductsPage,
    ProductsByIds,
    Categories,
    Promos,
    Combinations,
    OrdersPage,
    OrdersByIds,
    OrderLines,
    OrderPdf,
    OrderDetail,
    Accounting,
    CustomerDetail,
    CartRules,
    CustomersPage,
    CustomersByIds,
    CustomersByProduct,
    Texts,
    CustomerGroups,
    ProductFields,
    Manufacturers,
    CategoryTexts,
    Changes,
    Bulk,
    Check,
  };
  // "meta", "products_page", … as the interface names them.
  static std::string_view op_name(Op op);

  struct Handlers {
    std::function<ShopResult<ShopMeta>()> meta;
    std::function<ShopResult<ProductPage>(std::uint64_t after_id, std::uint32_t limit)> products_page;
    std::function<ShopResult<ProductPage>(IdList ids)> products_by_ids;
    std::function<ShopResult<std::vector<CategoryRow>>()> categories;
    std::function<ShopResult<tavo_connector::Promos>(const PromoQuery&)> promos;
    std::function<ShopResult<tavo_connector::Combinations>(IdList product_ids)> combinations;
    std::function<ShopResult<tavo_connector::OrdersPage>(std::uint64_t after_id, std::uint32_t limit,
                                                         std::uint32_t days)>
        orders_page;
    std::function<ShopResult<std::vector<OrderRow>>(IdList ids)> orders_by_ids;
    std::function<ShopResult<std::vector<OrderLine>>(IdList order_ids)> order_lines;
    std::function<ShopResult<tavo_connector::OrderPdf>(const PdfQuery&)> order_pdf;
    std::function<ShopResult<JsonValue>(std::uint64_t id)> order_detail;
    std::function<ShopResult<PeriodData>(std::string_view from, std::string_view to)> accounting;
    std::function<ShopResult<JsonValue>(std::uint64_t id)> customer_detail;
    std::function<ShopResult<JsonValue>(std::optional<std::uint64_t> id)> cart_rules;
    std::function<ShopResult<tavo_connector::CustomersPage>(std::uint64_t after_id, std::uint32_t limit)>
        customers_page;
    std::function<ShopResult<std::vector<CustomerRow>>(IdList ids)> customers_by_ids;
    std::function<ShopResult<JsonValue>(std::string_view query)> customers_by_product;
    std::function<ShopResult<TextsData>(IdList ids)> texts;
    std::function<ShopResult<std::vector<GroupRow>>()> customer_groups;
    std::function<ShopResult<tavo_connector::ProductFields>(IdList ids, std::span<const std::string> fields)>
        product_fields;
    std::function<ShopResult<std::vector<NamedRef>>()> manufacturers;
    std::function<ShopResult<JsonValue>(std::uint64_t id)> category_texts;
    std::function<ShopResult<ChangesPage>(std::uint64_t cursor, std::uint32_t limit)> changes;
    std::function<BulkResult(const BulkRequest&)> bulk;
    std::function<ConnectionReport()> check;
  };

  // One logged call: the operation and its arguments as text, e.g.
  // "after_id=0&limit=1000", "ids=3,1", a query's own text, or the written
  // body of a bulk request.
  struct Call {
    Op op;
    std::string args;
  };

  // Changes the handlers under the fake's lock.
  void edit(const std::function<void(Handlers&)>& change);

  // The next `times` calls of `op` fail with `error` before any handler
  // runs (they are still logged). `check` cannot fail and ignores this.
  void fail_next(Op op, tavo_core::AppError error, std::size_t times = 1);
  void clear_failures();

  std::vector<Call> calls() const;
  std::vector<Call> calls(Op op) const;
  std::size_t call_count(Op op) const;
  void clear_calls();

  // A compatible module report: tavoro 0.21.0, API 1, PrestaShop 8.1.2.
  static ShopMeta compatible_meta();
  // Keyset paging over rows sorted by id: the rows after `after_id`, at most
  // `limit`, with nextAfterId the last id returned and hasMore set when rows
  // remain.
  static ProductPage page_of(const std::vector<ProductRow>& rows, std::uint64_t after_id, std::uint32_t limit);

  ShopResult<ShopMeta> meta() override;
  ShopResult<ProductPage> products_page(std::uint64_t after_id, std::uint32_t limit) override;
  ShopResult<ProductPage> products_by_ids(IdList ids) override;
  ShopResult<std::vector<CategoryRow>> categories() override;
  ShopResult<tavo_connector::Promos> promos(const PromoQuery& query) override;
  ShopResult<tavo_connector::Combinations> combinations(IdList product_ids) override;
  ShopResult<tavo_connector::OrdersPage> orders_page(std::uint64_t after_id, std::uint32_t limit,
                                                     std::uint32_t days) override;
  ShopResult<std::vector<OrderRow>> orders_by_ids(IdList ids) override;
  ShopResult<std::vector<OrderLine>> order_lines(IdList order_ids) override;
  ShopResult<tavo_connector::OrderPdf> order_pdf(const PdfQuery& query) override;
  ShopResult<JsonValue> order_detail(std::uint64_t id) override;
  ShopResult<PeriodData> accounting(std::string_view from, std::string_view to) override;
  ShopResult<JsonValue> customer_detail(std::uint64_t id) override;
  ShopResult<JsonValue> cart_rules(std::optional<std::uint64_t> id) override;
  ShopResult<tavo_connector::CustomersPage> customers_page(std::uint64_t after_id, std::uint32_t limit) override;
  ShopResult<std::vector<CustomerRow>> customers_by_ids(IdList ids) override;
  ShopResult<JsonValue> customers_by_product(std::string_view query) override;
  ShopResult<TextsData> texts(IdList ids) override;
  ShopResult<std::vector<GroupRow>> customer_groups() override;
  ShopResult<tavo_connector::ProductFields> product_fields(IdList ids, std::span<const std::string> fields) override;
  ShopResult<std::vector<NamedRef>> manufacturers() override;
  ShopResult<JsonValue> category_texts(std::uint64_t id) override;
  ShopResult<ChangesPage> changes(std::uint64_t cursor, std::uint32_t limit) override;
  BulkResult bulk(const BulkRequest& request) override;
  ConnectionReport check() override;

 private:
  template <class R, class... A, class... P>
  R run(Op op, std::string args, std::function<R(A...)> Handlers::* slot, P&&... params);

  mutable std::mutex mutex_;
  Handlers handlers_;
  std::map<Op, std::deque<tavo_core::AppError>> failures_;
  std::vector<Call> calls_;
};

}  // namespace tavo_connector::testing
