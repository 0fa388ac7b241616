// The bulk write end to end: the webservice connector against the fake shop
// on loopback, the catalog cache in a real file.

#include <gtest/gtest.h>

#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_engine/bulk_run.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/store.hpp"
#include "tavo_store/testing/catalog_fixture.hpp"

namespace tavo_engine {
namespace {

using tavo_store::testing::dec;

// Every test gets a shop, a connector and an empty cache of its own. run() sends the changes
// through all three and adds what the callbacks report to outcomes_ and progress_. Nothing resets
// those two between runs, so a test that checks exact totals may call run() only once.
class BulkShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tavo_fakeshop::Options options;
    // The batch test needs at least 1001 products from this seed, and it asserts that it got them.
    options.seed = "1200";
    shop_ = std::make_unique<tavo_fakeshop::FakeShop>(options);
    // A fatal failure in SetUp keeps the test body from running, so no test meets a null
    // connector_ or cache_.
    ASSERT_EQ(shop_->start(), std::nullopt);
    auto connector = tavo_conn_webservice::WebserviceConnector::create({shop_->url(), shop_->webservice_key(), false});
    ASSERT_TRUE(connector) << connector.error().debug();
    connector_ = std::move(*connector);
    auto opened = tavo_store::Store::open(dir_.path() / "shop.db");
    ASSERT_TRUE(opened);
    cache_ = std::make_unique<tavo_base::Guarded<tavo_store::Store>>(std::move(opened->store));
  }

  // The first `count` products as the shop holds them: id and price text.
  std::vector<std::pair<std::uint64_t, std::string>> shop_prices(std::size_t count) {
    // The pairs are copies. A test can change the shop afterwards and still send the earlier price
    // as the old value of a change.
    return shop_->store().with([&](tavo_fakeshop::ShopData& d) {
      std::vector<std::pair<std::uint64_t, std::string>> out;
      for (const auto& [id, product] : d.products) {
        // The check comes before the insertion, so a count of 0 gives an empty list. A shop with
        // fewer products gives a shorter list and no error.
        if (out.size() == count) break;
        out.emplace_back(id, product.price);
      }
      return out;
    });
  }
  std::string shop_price(std::uint64_t id) {
    return shop_->store().with([&](tavo_fakeshop::ShopData& d) { return d.products.at(id).price; });
  }

  // The first callback only counts the outcomes of each batch, while the second keeps every
  // progress step for comparison. The return value carries the rest: counts, problems and the
  // reason for stopping.
  RunReport run(const std::vector<Change>& changes, bool force = false) {
    return run_bulk_as(
        *connector_, *cache_, std::string("Caisse"), Entity::Product, changes,
        [&](std::vector<ChangeOutcome> batch) { outcomes_ += batch.size(); },
        [&](BulkProgress step) { progress_.push_back(step); }, cancel_, force);
  }

  // Counts by path, so the connector's other requests do not disturb the number of batches.
  std::size_t bulk_requests() const {
    std::size_t n = 0;
    for (const auto& request : shop_->request_log()) {
      if (request.path.find("tavo_bulk") != std::string::npos) ++n;
    }
    return n;
  }

  // Members are destroyed in reverse order, so the directory outlives the cache whose file is open
  // inside it. Keep it declared first.
  tavo_base::testing::TempDir dir_;
  std::unique_ptr<tavo_fakeshop::FakeShop> shop_;
  std::unique_ptr<tavo_conn_webservice::WebserviceConnector> connector_;
  std::unique_ptr<tavo_base::Guarded<tavo_store::Store>> cache_;
  std::atomic<bool> cancel_{false};
  std::size_t outcomes_ = 0;
  std::vector<BulkProgress> progress_;
};

TEST_F(BulkShopTest, PricesReachTheShopAndTheCacheInThreeRequests) {
  std::vector<Change> changes;
  // The old value is the price the shop holds right now, so no change can conflict. 1001 changes
  // are one more than two batches of 500, which forces a third batch with a single change.
  for (const auto& [id, price] : shop_prices(1001)) changes.push_back({id, "price", price, "12.340000"});
  ASSERT_EQ(changes.size(), 1001u);

  const RunReport report = run(changes);
  EXPECT_EQ(report.ok, 1001u);
  EXPECT_EQ(report.stopped, std::nullopt);
  EXPECT_EQ(bulk_requests(), 3u);
  EXPECT_EQ(outcomes_, 1001u);
  // Each step holds the changes done, the total, the batch number and the number of batches: 500
  // of 1001 after batch 1 of 3, and 1001 after batch 3.
  EXPECT_EQ(progress_, (std::vector<BulkProgress>{{500, 1001, 1, 3}, {1000, 1001, 2, 3}, {1001, 1001, 3, 3}}));
  EXPECT_EQ(shop_price(changes.back().product_id), "12.340000");

  // The cache took the rows the shop sent back.
  EXPECT_EQ(*cache_->with([](tavo_store::Store& s) { return s.count(); }), 1001u);
  const auto cached = cache_->with(
      [&](tavo_store::Store& s) { return s.snapshots(std::vector<std::uint64_t>{changes[7].product_id}); });
  ASSERT_TRUE(cached && cached->size() == 1);
  // The cache holds a decimal, so 12.34 equals the text 12.340000 sent to the shop.
  EXPECT_EQ((*cached)[0].price, dec("12.34"));
}

TEST_F(BulkShopTest, ValueMovedOnTheShopIsAConflictUntilForced) {
  const auto [id, price] = shop_prices(1).front();
  // The price moves after it was read, so the old value sent below no longer matches what the shop
  // holds.
  shop_->store().with([&, id = id](tavo_fakeshop::ShopData& d) { d.products.at(id).price = "99.900000"; });

  RunReport report = run({{id, "price", price, "15.000000"}});
  EXPECT_EQ(report.conflicts, 1u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].current, "99.900000");
  EXPECT_EQ(report.problems[0].message, "modifié entre-temps (actuel : 99.900000)");
  EXPECT_EQ(shop_price(id), "99.900000");

  // The same change, with the same outdated old value, now goes through: force drops the
  // comparison and not the change.
  report = run({{id, "price", price, "15.000000"}}, /*force=*/true);
  EXPECT_EQ(report.ok, 1u);
  EXPECT_EQ(shop_price(id), "15.000000");
}

TEST_F(BulkShopTest, AConflictTellsTheCacheTheShopsCurrentValues) {
  const auto moved = shop_prices(2);
  const auto [id, price] = moved[0];
  const auto [uncached, other_price] = moved[1];
  // Only the first product enters the cache, with quantity 5, the old value the quantity change
  // below gives. The second stays out on purpose, for the last check of the test.
  ASSERT_TRUE(cache_->with([&, id = id, price = price](tavo_store::Store& s) {
    auto row = tavo_store::testing::product(id, "Ancien nom", price, 5);
    return s.apply_rows(std::vector{row});
  }));
  shop_->store().with([&, id = id, uncached = uncached](tavo_fakeshop::ShopData& d) {
    d.products.at(id).price = "99.900000";
    d.products.at(id).quantity = 42;
    d.products.at(uncached).price = "1.000000";
  });

  const RunReport report = run(
      {{id, "price", price, "15.000000"}, {id, "quantity", "5", "6"}, {uncached, "price", other_price, "2.000000"}});
  // Three changes over two products make two conflicts: they are counted per product and not per
  // field.
  EXPECT_EQ(report.conflicts, 2u);
  EXPECT_EQ(report.stopped, std::nullopt);
  const auto cached =
      cache_->with([&, id = id](tavo_store::Store& s) { return s.snapshots(std::vector<std::uint64_t>{id}); });
  ASSERT_TRUE(cached && cached->size() == 1);
  EXPECT_EQ((*cached)[0].price, dec("99.9"));
  EXPECT_EQ((*cached)[0].quantity, 42);
  EXPECT_EQ((*cached)[0].name, "Ancien nom");  // a field the answer did not carry
  const auto page = cache_->with([](tavo_store::Store& s) { return s.query(tavo_store::GridQuery{.limit = 10}); });
  ASSERT_TRUE(page && page->rows.size() == 1);
  // This is a derived column: 99.90 × 1.20 = 119.88, so the row was recomputed from the shop's
  // price and not just patched.
  EXPECT_EQ(page->rows[0].price_ttc, "119.880000");
  EXPECT_EQ(page->rows[0].margin, "96.0");
  // A product the cache does not hold is not added from a conflict.
  EXPECT_EQ(*cache_->with([](tavo_store::Store& s) { return s.count(); }), 1u);
}

TEST_F(BulkShopTest, DroppedConnectionStopsTheRunAsALostAnswer) {
  tavo_fakeshop::Fault fault;
  // The fault is bound to the bulk route, so the connector's requests to other routes are still
  // answered.
  fault.route = "tavo_bulk";
  fault.drop = true;
  shop_->add_fault(fault);
  std::vector<Change> changes;
  for (const auto& [id, price] : shop_prices(3)) changes.push_back({id, "price", price, "1.000000"});

  const RunReport report = run(changes);
  ASSERT_TRUE(report.stopped);
  // The shop read the batch before the connection closed: it may hold it.
  EXPECT_EQ(report.stopped, "réponse de la boutique perdue pendant le lot 1 : relancez pour vérifier");
  // The three changes count as not sent although the shop may have applied them. answer_lost is
  // what tells this case from a batch that never left.
  EXPECT_EQ(report.not_sent, 3u);
  EXPECT_TRUE(report.answer_lost);
  // A batch without an answer reaches neither callback, so its changes have no outcome and no
  // progress step.
  EXPECT_EQ(outcomes_, 0u);
  EXPECT_TRUE(progress_.empty());
}

}  // namespace
}  // namespace tavo_engine
