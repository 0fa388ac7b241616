// The sales synchronisation against a scripted connector: paging, progress,
// the feed's de-duplication, resynchronisation and failures part way. The
// cache is a real SQLite file.

#include "tavo_engine/sales_sync.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tavo_base/testing/temp_dir.hpp"
#include "tavo_connector/testing/fake_connector.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_engine::sales {
namespace {

using tavo_base::testing::TempDir;
using tavo_connector::Change;
using tavo_connector::ChangesPage;
using tavo_connector::CustomerRow;
using tavo_connector::CustomersPage;
using tavo_connector::IdList;
using tavo_connector::NamedRef;
using tavo_connector::OrderRow;
using tavo_connector::OrdersPage;
using tavo_connector::OrderState;
using tavo_connector::ShopResult;
using tavo_connector::testing::FakeConnector;
using tavo_store::sales::SalesStore;
using Op = FakeConnector::Op;

// Each row follows from its id, so a page can be rebuilt anywhere and still compare equal. State 2
// is the one the first orders page of serve() lists.
OrderRow order(std::uint64_t id, std::uint64_t customer = 0) {
  OrderRow row;
  row.id = id;
  row.reference = "R" + std::to_string(id);
  row.date = "2025-01-01 10:00:00";
  row.state_id = 2;
  row.customer_id = customer;
  return row;
}

// Keyset pages over ids 1..count, with the lists on every page.
template <class Page, class Make>
Page page_of(std::uint64_t count, std::uint64_t after, std::uint32_t limit, Make make) {
  // With count 2500, limit 1000 and after 2000 the loop stops at id 2500 with 500 items, and 2000
  // + 500 < 2500 is false, so the page is the last. An empty page leaves next_after_id unset.
  Page page;
  for (std::uint64_t id = after + 1; id <= count && page.items.size() < limit; ++id) page.items.push_back(make(id));
  page.has_more = after + page.items.size() < count;
  if (!page.items.empty()) page.next_after_id = page.items.back().id;
  return page;
}

// The handlers of shop_ play the shop, and cache_ is a store in a temporary directory. serve()
// sets up a consistent shop, and a test then replaces single handlers to bring in its fault.
class SalesSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = SalesStore::open(dir_ / "s.db");
    ASSERT_TRUE(opened.has_value());
    cache_.emplace(std::move(*opened));
  }

  // A shop of `orders` orders and `customers` customers whose meta reports
  // the given counts and cursor.
  void serve(std::uint64_t orders, std::uint64_t customers, std::uint64_t counted_orders, std::uint64_t cursor) {
    // The handlers stay in shop_ after serve() has returned, so they hold their values by copy. A
    // capture by reference would dangle.
    shop_.edit([=](FakeConnector::Handlers& h) {
      h.meta = [=] {
        auto meta = FakeConnector::compatible_meta();
        // The announced order count is separate from the number served, which lets a test announce
        // too few.
        meta.counts = {{"order", counted_orders}, {"customer", customers}};
        meta.change_cursor = cursor;
        return ShopResult<tavo_connector::ShopMeta>(meta);
      };
      h.orders_page = [=](std::uint64_t after, std::uint32_t limit, std::uint32_t) {
        auto page = page_of<OrdersPage>(orders, after, limit, [](std::uint64_t id) { return order(id); });
        // Later pages carry other lists than the first. A sync that stored the lists of every page
        // would end with state 9 or "Autre", and the tests would see it.
        page.states = {OrderState{.id = after == 0 ? 2u : 9u, .name = "Payé"}};
        page.carriers = {NamedRef{1, after == 0 ? "Colissimo" : "Autre"}};
        return ShopResult<OrdersPage>(page);
      };
      h.customers_page = [=](std::uint64_t after, std::uint32_t limit) {
        auto page = page_of<CustomersPage>(customers, after, limit,
                                           [](std::uint64_t id) { return CustomerRow{.id = id, .firstname = "C"}; });
        page.groups = {NamedRef{3, after == 0 ? "Clients" : "Autre"}};
        return ShopResult<CustomersPage>(page);
      };
    });
  }

  std::optional<std::string> state(const char* key) {
    // value() throws when the read failed, so a broken cache fails the test instead of looking
    // like an absent key.
    return cache_->with([&](SalesStore& s) { return s.state(key); }).value();
  }
  std::pair<std::uint64_t, std::uint64_t> counts() {
    return cache_->with([](SalesStore& s) { return s.counts(); }).value();
  }

  // Declared first and so destroyed last, after the cache that has its file in it.
  TempDir dir_;
  FakeConnector shop_;
  std::optional<SalesCache> cache_;
  std::vector<Progress> events_;
  ProgressCallback progress_ = [this](Progress p) { events_.push_back(p); };
};

TEST_F(SalesSyncTest, FullCopyReportsProgressAndStoresTheCursorLast) {
  // The meta announces 2400 orders and 10 customers, hence a total of 2410, while the shop serves
  // 2500 orders.
  serve(2500, 10, 2400, 77);
  auto report = sync_sales(shop_, *cache_, false, "1700000000", progress_);
  ASSERT_TRUE(report.has_value()) << report.error().debug();
  // The report holds the mode, the orders and customers now in the cache, and the rows written:
  // 2500 + 10 = 2510.
  EXPECT_EQ(*report, (SalesReport{SyncMode::Full, 2500, 10, 2510}));
  // Orders and customers share one count. The total starts at 2410 and is raised to the rows done
  // once these pass it, at 2500 and again at 2510, so progress does not go beyond the end.
  EXPECT_EQ(events_, (std::vector<Progress>{{SyncMode::Full, 1000, 2410},
                                            {SyncMode::Full, 2000, 2410},
                                            {SyncMode::Full, 2500, 2500},
                                            {SyncMode::Full, 2510, 2510}}));
  EXPECT_EQ(state("cursor"), "77");
  EXPECT_EQ(state("synced_at"), "1700000000");
  // The lists of the first pages only.
  auto carriers = cache_->with([](SalesStore& s) { return s.list<NamedRef>("carriers"); }).value();
  EXPECT_EQ(carriers, (std::vector<NamedRef>{{1, "Colissimo"}}));
  auto groups = cache_->with([](SalesStore& s) { return s.list<NamedRef>("groups"); }).value();
  EXPECT_EQ(groups, (std::vector<NamedRef>{{3, "Clients"}}));
}

TEST_F(SalesSyncTest, EmptyShopSendsTwoZeroEventsAndAPageWithoutNextIdEndsThePhase) {
  serve(0, 0, 0, 5);
  shop_.edit([](FakeConnector::Handlers& h) {
    h.meta = [] { return ShopResult<tavo_connector::ShopMeta>(FakeConnector::compatible_meta()); };
  });
  EXPECT_EQ(full(shop_, *cache_, progress_).value(), 0u);
  // One event per phase, orders then customers, even when a phase has nothing to copy.
  EXPECT_EQ(events_, (std::vector<Progress>{{SyncMode::Full, 0, 0}, {SyncMode::Full, 0, 0}}));

  shop_.edit([](FakeConnector::Handlers& h) {
    h.orders_page = [](std::uint64_t, std::uint32_t, std::uint32_t) {
      OrdersPage page;
      page.items = {order(1)};
      page.has_more = true;  // but no next id
      return ShopResult<OrdersPage>(page);
    };
  });
  EXPECT_EQ(full(shop_, *cache_, progress_).value(), 1u);
  // Two calls over two runs: the second run also asked for one page only. Without a next id there
  // is nothing to continue from, whatever has_more says.
  EXPECT_EQ(shop_.call_count(Op::OrdersPage), 2u);
}

TEST_F(SalesSyncTest, StalledOrderPagingFailsWithoutStoringACursor) {
  serve(0, 0, 0, 5);
  shop_.edit([](FakeConnector::Handlers& h) {
    h.orders_page = [](std::uint64_t, std::uint32_t, std::uint32_t) {
      OrdersPage page;
      page.items = {order(1)};
      page.has_more = true;
      // 0 is also the position of the first request, so following it would ask for the same page
      // for ever. An absent id ends the phase, but an id that does not move is an error.
      page.next_after_id = 0;
      return ShopResult<OrdersPage>(page);
    };
  });
  auto run = full(shop_, *cache_, progress_);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().text(), "tavo_orders : la pagination n'avance pas");
  // Without a cursor the cache does not pass for a complete copy.
  EXPECT_EQ(state("cursor"), std::nullopt);
}

TEST_F(SalesSyncTest, ErrorOnTheSecondOrdersPageKeepsTheFirstPageAndNoCursor) {
  serve(2500, 10, 2500, 5);
  std::size_t calls = 0;
  shop_.edit([&calls](FakeConnector::Handlers& h) {
    // The handler set by serve() is copied before it is replaced, so the other calls still reach
    // it. calls lives in the test and counts across all of them.
    auto inner = h.orders_page;
    h.orders_page = [inner, &calls](std::uint64_t after, std::uint32_t limit, std::uint32_t days) {
      if (++calls == 2) return ShopResult<OrdersPage>(std::unexpected(tavo_core::AppError::network("coupé")));
      return inner(after, limit, days);
    };
  });
  auto run = sync_sales(shop_, *cache_, false, "1", progress_);
  ASSERT_FALSE(run.has_value());
  // A full sales copy writes page by page into the live cache, so the first 1000 orders stay. The
  // missing cursor and synced_at mark the copy as unfinished.
  EXPECT_EQ(counts().first, 1000u);
  EXPECT_EQ(state("cursor"), std::nullopt);
  EXPECT_EQ(state("synced_at"), std::nullopt);
  // The lists of the first page are stored along with its rows, before the second page is asked
  // for.
  EXPECT_EQ(cache_->with([](SalesStore& s) { return s.list<OrderState>("states"); }).value().size(), 1u);
}

TEST_F(SalesSyncTest, StoredCursorTakesAPlusButNotAMinusOrALetter) {
  EXPECT_EQ(stored_cursor("+42"), 42u);
  EXPECT_EQ(stored_cursor("42"), 42u);
  // The last value is one above the largest 64-bit number, so it must be refused and not wrap
  // round to 0. "-0" is refused for its sign although its value would fit.
  for (const char* bad : {"-42", "-0", "+", "", "4a", "18446744073709551616"}) {
    EXPECT_EQ(stored_cursor(std::string(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(stored_cursor(std::nullopt), std::nullopt);
}

// Starts each test from a finished full copy: 3 orders, 2 customers, cursor 10 and synced_at "1".
// The calls and events of that copy are cleared, so the tests count those of their own run only.
class SalesDeltaTest : public SalesSyncTest {
 protected:
  void SetUp() override {
    SalesSyncTest::SetUp();
    serve(3, 2, 3, 10);
    ASSERT_TRUE(sync_sales(shop_, *cache_, false, "1", progress_).has_value());
    shop_.clear_calls();
    events_.clear();
  }

  void feed(std::vector<ChangesPage> pages) {
    shop_.edit([pages](FakeConnector::Handlers& h) {
      // Answers with the first page that leads past the asked cursor, or with one that ends the
      // feed. With pages at 11 (more to come) and 12, cursor 10 gets the first and cursor 11 the
      // second.
      h.changes = [pages](std::uint64_t cursor, std::uint32_t) {
        for (const auto& page : pages) {
          if (page.next_cursor > cursor || !page.has_more) return ShopResult<ChangesPage>(page);
        }
        // Reached when every page announces more and none leads further: the last is repeated,
        // which is how a stalled feed is played. The list must not be empty.
        return ShopResult<ChangesPage>(pages.back());
      };
    });
  }
  // Orders outside known_orders are left out of the answer, as a shop does with deleted ones.
  // Customers are always found.
  void serve_by_ids(std::set<std::uint64_t> known_orders, std::uint64_t customer_of_orders) {
    shop_.edit([=](FakeConnector::Handlers& h) {
      h.orders_by_ids = [=](IdList ids) {
        std::vector<OrderRow> rows;
        for (auto id : ids) {
          if (known_orders.count(id)) rows.push_back(order(id, customer_of_orders));
        }
        return ShopResult<std::vector<OrderRow>>(rows);
      };
      h.customers_by_ids = [](IdList ids) {
        std::vector<CustomerRow> rows;
        for (auto id : ids) rows.push_back(CustomerRow{.id = id, .firstname = "C"});
        return ShopResult<std::vector<CustomerRow>>(rows);
      };
    });
  }
};

TEST_F(SalesDeltaTest, ChangesOfOneOrderAreReadOnceAndBringTheirCustomer) {
  // Order 2 is named three times and the product entry concerns another sync. The one distinct
  // order is to be read in a single request.
  feed({ChangesPage{{Change{1, "order", 2}, Change{2, "order", 2}, Change{3, "product", 5}, Change{4, "order", 2}},
                    20,
                    false,
                    false}});
  serve_by_ids({2}, 7);
  auto report = sync_sales(shop_, *cache_, false, "2", progress_);
  ASSERT_TRUE(report.has_value()) << report.error().debug();
  // Order 2 was already cached, so there are still 3 orders. Customer 7 is new beside the first
  // two, which makes 3. The 2 rows written are that order and that customer.
  EXPECT_EQ(*report, (SalesReport{SyncMode::Delta, 3, 3, 2}));
  ASSERT_EQ(shop_.calls(Op::OrdersByIds).size(), 1u);
  EXPECT_EQ(shop_.calls(Op::OrdersByIds)[0].args, "ids=2");
  EXPECT_EQ(shop_.calls(Op::CustomersByIds)[0].args, "ids=7");
  EXPECT_EQ(state("cursor"), "20");
  EXPECT_TRUE(events_.empty());
}

TEST_F(SalesDeltaTest, AnOrderTheShopNoLongerReturnsIsDeleted) {
  feed({ChangesPage{{Change{1, "order", 3}}, 11, false, false}});
  // The feed names order 3 as changed, but the shop returns nothing for it. That absence is the
  // only sign of the deletion.
  serve_by_ids({}, 0);
  ASSERT_TRUE(sync_sales(shop_, *cache_, false, "2", progress_).has_value());
  EXPECT_EQ(counts().first, 2u);
  EXPECT_EQ(shop_.call_count(Op::CustomersByIds), 0u);
}

TEST_F(SalesDeltaTest, ResyncOnTheSecondPageAppliesNothingAndCopiesInFull) {
  // The third field of a page asks for a resynchronisation and the fourth says more is to come.
  // The request arrives on the second page, after the first has already named an order.
  feed({ChangesPage{{Change{1, "order", 3}}, 11, false, true}, ChangesPage{{}, 12, true, false}});
  serve_by_ids({}, 0);
  auto report = sync_sales(shop_, *cache_, false, "2", progress_);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->mode, SyncMode::Full);
  // The whole feed is read before any order is, so the change on the first page is dropped
  // unapplied.
  EXPECT_EQ(shop_.call_count(Op::OrdersByIds), 0u);
  EXPECT_EQ(counts().first, 3u);
  // The position comes from the meta read for the copy, not from the feed page, which said 12.
  EXPECT_EQ(state("cursor"), "10");
}

TEST_F(SalesDeltaTest, ErrorOnTheSecondChunkKeepsTheFirstAndTheCursor) {
  std::vector<Change> changes;
  // Orders 101 to 1300 do not overlap the three already cached, so each one written adds one to
  // the count.
  for (std::uint64_t id = 1; id <= 1200; ++id) changes.push_back(Change{id, "order", id + 100});
  feed({ChangesPage{changes, 50, false, false}});
  std::set<std::uint64_t> known;
  for (std::uint64_t id = 101; id <= 1300; ++id) known.insert(id);
  serve_by_ids(known, 0);
  shop_.edit([](FakeConnector::Handlers& h) {
    auto inner = h.orders_by_ids;
    h.orders_by_ids = [inner](IdList ids) {
      // With 500 ids per request the first asks for 101 to 600, and 601 opens the second.
      if (ids.front() == 601)
        return ShopResult<std::vector<OrderRow>>(std::unexpected(tavo_core::AppError::network("x")));
      return inner(ids);
    };
  });
  ASSERT_FALSE(sync_sales(shop_, *cache_, false, "2", progress_).has_value());
  // 3 orders from the setup plus the 500 of the first chunk. The cursor stays at 10, so the next
  // run reads the same changes again and writes these rows once more.
  EXPECT_EQ(counts().first, 503u);
  EXPECT_EQ(state("cursor"), "10");
  EXPECT_EQ(state("synced_at"), "1");
}

TEST_F(SalesDeltaTest, StalledFeedFailsAndKeepsTheCursor) {
  // The page answers 10, the position just asked for, and announces more.
  feed({ChangesPage{{Change{1, "order", 3}}, 10, false, true}});
  auto run = sync_sales(shop_, *cache_, false, "2", progress_);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().text(), "tavo_changes : la pagination n'avance pas");
  EXPECT_EQ(state("cursor"), "10");
  EXPECT_EQ(shop_.call_count(Op::OrdersByIds), 0u);
}

}  // namespace
}  // namespace tavo_engine::sales
