/*
 * Checks the fake shop that stands in for a real connector in tests. Handlers set through edit()
 * give the answers, failures queued with fail_next() come before them, and each call is logged
 * with its operation and arguments, whatever its outcome. An operation without a handler answers
 * with an error that names it, except check(), which gives an empty report. The last test calls
 * the fake from eight threads and counts the results exactly.
 */
#include "tavo_connector/testing/fake_connector.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

namespace tavo_connector::testing {
namespace {

using tavo_core::AppError;
using Op = FakeConnector::Op;

TEST(FakeConnector, AnswersThroughHandlersAndLogsCalls) {
  FakeConnector shop;
  std::vector<ProductRow> rows(5);
  for (std::uint64_t i = 0; i < rows.size(); ++i) rows[i].id = 10 - 2 * i;  // 10, 8, 6, 4, 2
  shop.edit([&](FakeConnector::Handlers& h) {
    h.meta = [] { return ShopResult<ShopMeta>(FakeConnector::compatible_meta()); };
    // The rows are captured by value, so the handler keeps its own copy.
    h.products_page = [rows](std::uint64_t after, std::uint32_t limit) {
      // page_of sorts by id, drops ids up to after and cuts at limit: after 0 with limit 3 gives
      // 2, 4, 6; after 6 gives 8 and 10.
      return ShopResult<ProductPage>(FakeConnector::page_of(rows, after, limit));
    };
    h.order_detail = [](std::uint64_t id) { return ShopResult<JsonValue>(nlohmann::json{{"order", {{"id", id}}}}); };
  });

  auto meta = shop.meta();
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->compatibility());

  auto first = shop.products_page(0, 3);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->items.size(), 3u);
  EXPECT_EQ(first->items[0].id, 2u);
  // The cursor is the last id on the page, so passing 6 as the next after_id continues without a
  // gap or a repeat.
  EXPECT_EQ(first->next_after_id, 6u);
  EXPECT_TRUE(first->more());
  auto second = shop.products_page(6, 3);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->items.size(), 2u);
  EXPECT_FALSE(second->more());

  auto detail = shop.order_detail(31);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->text(), R"({"order":{"id":31}})");

  const std::vector<std::uint64_t> ids{3, 1};
  BulkRequest request{"product", {BulkRow{3, {{"active", nlohmann::json(false)}}, {}, false}}, ""};
  EXPECT_FALSE(shop.bulk(request));  // no handler: a Server error naming the operation
  auto unscripted = shop.texts(ids);
  ASSERT_FALSE(unscripted);
  EXPECT_EQ(unscripted.error(), AppError::server("fake connector: no answer scripted for `texts`"));
  // check() returns a report and not a result, so without a handler it can only answer with no
  // steps.
  EXPECT_TRUE(shop.check().steps.empty());

  const auto calls = shop.calls();
  // One meta, two product pages, one order, one bulk, one texts and one check make seven: the
  // calls that had no handler are logged as well.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[1].op, Op::ProductsPage);
  EXPECT_EQ(calls[1].args, "after_id=0&limit=3");
  // The parts of a row that were left empty do not appear in the logged arguments, but the empty
  // station does.
  EXPECT_EQ(calls[4].args, R"({"entity":"product","rows":[{"id":3,"set":{"active":false}}],"station":""})");
  EXPECT_EQ(calls[5].args, "ids=3,1");
  EXPECT_EQ(shop.call_count(Op::ProductsPage), 2u);
  EXPECT_EQ(shop.calls(Op::OrderDetail).at(0).args, "id=31");
  EXPECT_EQ(FakeConnector::op_name(Op::CustomersByProduct), "customers_by_product");
  EXPECT_EQ(FakeConnector::op_name(Op::Check), "check");
  shop.clear_calls();
  EXPECT_TRUE(shop.calls().empty());
}

// The two queued errors are used up one call at a time, and the third call reaches the handler,
// which echoes the cursor.
TEST(FakeConnector, ScriptedFailuresComeFirstThenRunOut) {
  FakeConnector shop;
  shop.edit([](FakeConnector::Handlers& h) {
    h.changes = [](std::uint64_t cursor, std::uint32_t) {
      return ShopResult<ChangesPage>(ChangesPage{{}, cursor, false, false});
    };
  });
  shop.fail_next(Op::Changes, AppError::network("délai dépassé"), 2);
  EXPECT_EQ(shop.changes(4, 5000).error(), AppError::network("délai dépassé"));
  EXPECT_EQ(shop.changes(4, 5000).error(), AppError::network("délai dépassé"));
  auto page = shop.changes(4, 5000);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->next_cursor, 4u);
  EXPECT_EQ(shop.calls(Op::Changes).at(0).args, "cursor=4&limit=5000");

  shop.fail_next(Op::Changes, AppError::server("HTTP 500 sur /api/tavo_changes"));
  // Drops the failure before a call has used it, so the next call succeeds again.
  shop.clear_failures();
  EXPECT_TRUE(shop.changes(4, 1));
}

// Eight threads make 50 calls each, 400 in all. Ten take the queued failures and the other 390
// reach the handler; a lost or doubled update in the fake would change one of the counts.
TEST(FakeConnector, SafeFromManyThreads) {
  FakeConnector shop;
  std::atomic<int> answered{0};
  shop.edit([&](FakeConnector::Handlers& h) {
    h.customers_by_ids = [&](IdList ids) {
      // The counter is atomic because several threads may be inside the handler together.
      ++answered;
      return ShopResult<std::vector<CustomerRow>>(std::vector<CustomerRow>(ids.size()));
    };
  });
  shop.fail_next(Op::CustomersByIds, AppError::network("coupé"), 10);
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      const std::vector<std::uint64_t> ids{1, 2};
      for (int i = 0; i < 50; ++i) {
        if (!shop.customers_by_ids(ids)) ++failed;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 10);
  EXPECT_EQ(answered.load(), 390);
  EXPECT_EQ(shop.call_count(Op::CustomersByIds), 400u);
}

}  // namespace
}  // namespace tavo_connector::testing
