// The catalog synchronisation against a scripted connector (every paging and
// failure case) and, end to end, through the webservice connector against
// the fake shop over loopback. Caches are real SQLite files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavo_base/clock.hpp"
#include "tavo_base/json.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_connector/testing/fake_connector.hpp"
#include "tavo_engine/catalog_cache.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/store.hpp"

namespace tavo_engine {
namespace {

using tavo_connector::CategoryRow;
using tavo_connector::Change;
using tavo_connector::ChangeOp;
using tavo_connector::ChangesPage;
using tavo_connector::IdList;
using tavo_connector::ProductPage;
using tavo_connector::ProductRow;
using tavo_connector::ShopMeta;
using tavo_connector::ShopResult;
using tavo_connector::testing::FakeConnector;
using tavo_store::Store;
using Op = FakeConnector::Op;

// Whole seconds, the unit of the time stamps in the cache. The clock of SyncTest is built in
// nanoseconds and needs this multiplied.
constexpr std::uint64_t kNow = 1'760'000'000;

// Gives each test a directory of its own, so that the tests can all call their file shop.db and
// still run side by side.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-sync-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X, so it needs the string's own writable buffer.
    // Only afterwards does pattern hold the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The result is dereferenced unchecked, so this is for valid literals only.
tavo_base::Decimal dec(std::string_view text) { return *tavo_base::Decimal::parse(text); }

// Apart from the name and the category, each field is fixed or follows from the id, so two rows
// built with the same arguments are equal. category_ids repeats the main category; a test that
// moves a product has to change both.
ProductRow product(std::uint64_t id, std::string name, std::uint64_t category_id = 2) {
  ProductRow row;
  row.id = id;
  row.reference = "REF-" + std::to_string(id);
  row.name = std::move(name);
  row.category_id = category_id;
  row.category = "Catégorie " + std::to_string(category_id);
  row.price = dec("10.000000");
  row.wholesale_price = dec("4.000000");
  row.tax_rate = dec("20.000");
  row.quantity = 5;
  row.weight = dec("0.500000");
  row.active = true;
  row.date_upd = "2025-05-01 10:00:00";
  row.category_ids = {category_id};
  return row;
}

// Ids run from 1 to count without a gap, so the tests can work out the pages: 2500 rows at 1000 a
// page end at ids 1000, 2000 and 2500.
std::vector<ProductRow> products(std::uint64_t count, std::uint64_t category_id = 2) {
  std::vector<ProductRow> rows;
  for (std::uint64_t id = 1; id <= count; ++id)
    rows.push_back(product(id, "Produit " + std::to_string(id), category_id));
  return rows;
}

// Id 1 is the root at depth 0. Every other category hangs directly under it.
CategoryRow category(std::uint64_t id, std::string name) {
  CategoryRow row;
  row.id = id;
  row.parent_id = id == 1 ? 0 : 1;
  row.name = std::move(name);
  row.depth = id == 1 ? 0 : 1;
  row.active = true;
  row.is_root = id == 1;
  return row;
}

Change change(std::string entity, std::uint64_t id, ChangeOp op = ChangeOp::Upsert) {
  // The entry's own number stays 0. In these tests the feed moves by the next cursor of its pages
  // and not by the number of an entry.
  return Change{0, std::move(entity), id, op};
}

ChangesPage feed_page(std::vector<Change> changes, std::uint64_t next, bool more = false) {
  // The fixed false means that no resynchronisation is asked for. Tests that want one build the
  // page by hand.
  return ChangesPage{std::move(changes), next, false, more};
}

// A shop scripted through the fake connector: a product list served in
// keyset pages and by ids, categories, and the change-feed pages in order.
class ScriptedShop {
 public:
  ScriptedShop() {
    // The handlers hold this and read the public fields at each call, so a test scripts the shop
    // by assigning fields. They lock because a sync may read pages ahead while it writes. The
    // tests assign the fields without the lock, so only between runs.
    fake.edit([this](FakeConnector::Handlers& h) {
      h.meta = [this]() -> ShopResult<ShopMeta> {
        std::lock_guard lock(mutex_);
        return meta;
      };
      h.categories = [this]() -> ShopResult<std::vector<CategoryRow>> {
        std::lock_guard lock(mutex_);
        return categories;
      };
      h.products_page = [this](std::uint64_t after, std::uint32_t limit) -> ShopResult<ProductPage> {
        std::lock_guard lock(mutex_);
        return FakeConnector::page_of(rows, after, limit);
      };
      h.products_by_ids = [this](IdList ids) -> ShopResult<ProductPage> {
        std::lock_guard lock(mutex_);
        ProductPage page;
        std::vector<std::uint64_t> missing;
        for (const auto id : ids) {
          // Rows come back in the order of the ids asked for.
          auto found = std::find_if(rows.begin(), rows.end(), [&](const ProductRow& r) { return r.id == id; });
          if (found == rows.end()) {
            missing.push_back(id);
          } else {
            page.items.push_back(*found);
          }
        }
        // missing_ids stays unset when every id was found, which is not the same as an empty list.
        if (!missing.empty()) page.missing_ids = missing;
        return page;
      };
      h.changes = [this](std::uint64_t, std::uint32_t) -> ShopResult<ChangesPage> {
        std::lock_guard lock(mutex_);
        // Once the script is used up, the feed answers with no change at the shop's current
        // position and nothing more to come.
        if (feed.empty()) return feed_page({}, meta.change_cursor);
        auto page = feed.front();
        feed.erase(feed.begin());
        return page;
      };
    });
    meta = FakeConnector::compatible_meta();
    categories = {category(1, "Racine"), category(2, "Accueil"), category(3, "Cuisine")};
  }

  void set_products(std::vector<ProductRow> list) {
    std::lock_guard lock(mutex_);
    rows = std::move(list);
    // Keeps the announced count equal to the rows, so a mismatch in a report appears only where a
    // test asks for one.
    meta.counts["product"] = rows.size();
  }

  FakeConnector fake;
  ShopMeta meta;
  std::vector<CategoryRow> categories;
  std::vector<ProductRow> rows;
  std::vector<ChangesPage> feed;  // served one by one, then an empty page

 private:
  std::mutex mutex_;
};

class SyncTest : public ::testing::Test {
 protected:
  // The clock counts nanoseconds, hence the factor.
  SyncTest() : clock_(static_cast<tavo_base::UnixNanos>(kNow) * 1'000'000'000u) {}

  void SetUp() override { reopen(); }

  void reopen() {
    // The old cache is closed before the same file is opened again; otherwise two stores would
    // have it open at once.
    cache_.reset();
    auto opened = Store::open(dir_.path() / "shop.db");
    ASSERT_TRUE(opened) << opened.error().debug();
    cache_ = std::make_unique<CatalogCache>(std::move(opened->store));
  }

  ProgressCallback recorder() {
    return [this](Progress p) { progress_.push_back(p); };
  }

  SyncResult<SyncReport> run_full(std::uint64_t cursor = 7, std::uint64_t expected = 0) {
    // Calls the rebuild directly, without reading the meta. The feed position to store and the
    // announced number of products are therefore passed in.
    return full(shop_.fake, *cache_, cursor, expected, recorder(), clock_);
  }

  SyncResult<SyncReport> run_sync(bool full_requested, bool needs_full_sync) {
    return sync_products(shop_.fake, *cache_, recorder(), full_requested, needs_full_sync, clock_);
  }

  // A cache filled with `rows` at feed position `cursor`.
  void seed_cache(const std::vector<ProductRow>& rows, std::uint64_t cursor) {
    // Goes through a real rebuild, so the cache has the state a first sync leaves. Events and
    // calls are cleared afterwards for the test's own run. The shop holds the same rows too, until
    // the test changes it.
    shop_.set_products(rows);
    ASSERT_TRUE(run_full(cursor));
    progress_.clear();
    shop_.fake.clear_calls();
  }

  std::optional<std::string> state(std::string_view key) {
    // The star unwraps the result of the read. What is left is still optional: an absent key gives
    // nullopt.
    return cache_->with([&](Store& s) { return *s.state(key); });
  }
  std::uint64_t count() {
    return cache_->with([](Store& s) { return *s.count(); });
  }
  std::vector<std::uint64_t> ids() {
    return cache_->with([](Store& s) { return *s.all_ids(); });
  }
  std::string name_of(std::uint64_t id) {
    const std::vector<std::uint64_t> one{id};
    // at(0) throws when the product is not cached, so a missing row fails the test with an
    // exception.
    return cache_->with([&](Store& s) { return (*s.snapshots(one)).at(0).name; });
  }

  // Declared first and so destroyed last, when the cache no longer has its file open.
  TempDir dir_;
  tavo_base::ManualClock clock_;
  ScriptedShop shop_;
  std::unique_ptr<CatalogCache> cache_;
  std::vector<Progress> progress_;
};

TEST(SyncRecords, WriteTheirKeysInOrder) {
  // The written text is compared whole, so it fixes the names and the order of the keys.
  EXPECT_EQ(tavo_base::json::write(Progress{SyncMode::Delta, 3, 10}), R"({"mode":"delta","done":3,"total":10})");
  SyncReport report{
      SyncMode::Full, std::string(kReasonFeedPurged), 4, 0, 5, std::pair<std::uint64_t, std::uint64_t>{6, 5}};
  EXPECT_EQ(tavo_base::json::write(report),
            R"({"mode":"full","fullReason":"journal des changements purgé depuis la dernière synchro",)"
            R"("upserted":4,"deleted":0,"totalLocal":5,"mismatch":[6,5]})");
  // Absent values are written as null and not left out. A mismatch that exists is a plain array of
  // two numbers.
  EXPECT_EQ(tavo_base::json::write(SyncReport{SyncMode::Delta}),
            R"({"mode":"delta","fullReason":null,"upserted":0,"deleted":0,"totalLocal":0,"mismatch":null})");
}

TEST(SyncRecords, NowEpochIsWholeSeconds) {
  tavo_base::ManualClock clock;
  clock.set_unix_seconds(42);
  // 42.999 seconds still count as 42: the fraction is cut off, not rounded.
  clock.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(now_epoch(clock), "42");
  EXPECT_EQ(now_epoch(tavo_base::ManualClock(0)), "0");
}

TEST_F(SyncTest, FullSyncFillsTheCacheByPagesAndStoresTheCursor) {
  shop_.set_products(products(2500));
  const auto report = run_full(/*cursor=*/41, /*expected=*/2500);
  ASSERT_TRUE(report) << report.error().debug();
  // The rebuild by itself leaves the reason, the local total and the mismatch empty. sync_products
  // fills them in around it.
  EXPECT_EQ(*report, (SyncReport{SyncMode::Full, std::nullopt, 2500, 0, 0, std::nullopt}));
  EXPECT_EQ(count(), 2500u);
  EXPECT_EQ(state("cursor"), "41");
  EXPECT_EQ(state("full_sync_at"), std::to_string(kNow));
  EXPECT_EQ(state("last_sync_at"), std::nullopt);  // the caller's to stamp
  EXPECT_EQ(progress_, (std::vector<Progress>{
                           {SyncMode::Full, 1000, 2500}, {SyncMode::Full, 2000, 2500}, {SyncMode::Full, 2500, 2500}}));
  const auto pages = shop_.fake.calls(Op::ProductsPage);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].args, "after_id=0&limit=1000");
  // The third request continues after id 2000 and gets the last 500 rows. No fourth is sent to
  // find out that the shop is at its end.
  EXPECT_EQ(pages[2].args, "after_id=2000&limit=1000");
  EXPECT_EQ(shop_.fake.call_count(Op::Categories), 1u);
  // The swapped-in file is the live cache from now on: no leftover beside it.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "shop.db.new"));
  // Opening the file again by its path shows that the rows are in shop.db itself, and not only
  // behind the handle the rebuild left open.
  reopen();
  EXPECT_EQ(count(), 2500u);
}

// A shop slower than the writer: the rebuild indexes the words of the rows
// already in while it waits, by batches, and the rest once the last page is
// in. The search index holds every row's words and nothing else.
TEST_F(SyncTest, FullSyncIndexesTheWordsOfEveryRowWhileItWaits) {
  // Two full batches of words and a rest of 1500 rows, so that both the indexing during the waits
  // and the one at the end have work to do.
  const std::uint64_t total = (2 * kWordsBatchRows) + 1500;
  shop_.set_products(products(total));
  shop_.fake.edit([](FakeConnector::Handlers& h) {
    // The capture copies the current handler before the assignment replaces it, so the delayed one
    // can still pass the call on.
    h.products_page = [inner = h.products_page](std::uint64_t after, std::uint32_t limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return inner(after, limit);
    };
  });
  ASSERT_TRUE(run_full(3, total));
  EXPECT_EQ(count(), total);

  auto db = tavo_store::sqlite::Database::open(dir_.path() / "shop.db");
  ASSERT_TRUE(db) << db.error().message;
  // Every entry matches its row as stored, and no row is missing.
  ASSERT_TRUE(db->exec("INSERT INTO products_fts (products_fts) VALUES ('integrity-check')"));
  auto matching = db->prepare("SELECT COUNT(*) FROM products_fts WHERE products_fts MATCH ?1");
  ASSERT_TRUE(matching);
  // The edges of the batches: the first row, the last row of the first batch, the first of the
  // second, and the very last row, which falls in the rest.
  for (const std::uint64_t id : {std::uint64_t{1}, kWordsBatchRows, kWordsBatchRows + 1, total}) {
    // The inner quotes make the reference a phrase; without them the hyphen would be read as part
    // of the query language.
    ASSERT_TRUE(matching->bind_text(1, "\"REF-" + std::to_string(id) + "\""));
    ASSERT_TRUE(matching->step());
    EXPECT_EQ(matching->column_int64(0).value_or(0), 1) << id;
    // A statement that has been stepped must be reset before it takes another value.
    ASSERT_TRUE(matching->reset());
  }
  // The word stands in every product name, so the count must equal the number of rows.
  ASSERT_TRUE(matching->bind_text(1, "Produit"));
  ASSERT_TRUE(matching->step());
  EXPECT_EQ(matching->column_int64(0).value_or(0), static_cast<std::int64_t>(total));
}

TEST_F(SyncTest, FullSyncProgressTotalNeverFallsBelowDone) {
  // An empty shop: one event, done 0, total as announced.
  EXPECT_TRUE(run_full(1, 5));
  EXPECT_EQ(progress_, (std::vector<Progress>{{SyncMode::Full, 0, 5}}));
  EXPECT_EQ(count(), 0u);

  // A shop announcing fewer products than it returns.
  progress_.clear();
  shop_.set_products(products(1500));
  EXPECT_TRUE(run_full(1, 10));
  // The shop announced 10 products, so after the first 1000 rows the total is lifted to the rows
  // done, and again at 1500.
  EXPECT_EQ(progress_, (std::vector<Progress>{{SyncMode::Full, 1000, 1000}, {SyncMode::Full, 1500, 1500}}));
}

TEST_F(SyncTest, PageAnnouncingMoreWithoutANextIdIsTheLast) {
  seed_cache(products(3), 9);
  shop_.fake.edit([](FakeConnector::Handlers& h) {
    h.products_page = [](std::uint64_t after, std::uint32_t) -> ShopResult<ProductPage> {
      // The fields are the items, the next id, whether more follows, and the missing ids. The
      // first page leads to 2, so the second request gets the other answer, which announces more
      // but says nowhere to go on from.
      if (after == 0) return ProductPage{{product(1, "a"), product(2, "b")}, 2, true, std::nullopt};
      return ProductPage{{product(7, "c")}, std::nullopt, true, std::nullopt};
    };
  });
  const auto report = run_full(/*cursor=*/50, /*expected=*/3);
  ASSERT_TRUE(report) << report.error().debug();
  EXPECT_EQ(report->upserted, 3u);
  // Product 3 was in the cache but on neither page, and it is gone: a rebuild replaces the content
  // and does not add to it.
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 2, 7}));
  EXPECT_EQ(state("cursor"), "50");
  EXPECT_EQ(shop_.fake.calls(Op::ProductsPage).size(), 2u);
}

TEST_F(SyncTest, OneFullRebuildOfACacheAtATime) {
  seed_cache(products(3), 9);
  // The flag is set by hand to play the other run. It belongs to the cache, so every session that
  // shares the cache sees it.
  cache_->rebuilding = true;  // another session's rebuild of the same cache
  shop_.set_products(products(5));
  EXPECT_EQ(run_full(12).error(), tavo_core::AppError::validation("une synchronisation est déjà en cours"));
  // The refusal comes before any request and before the new file is created, so the other run's
  // file is not touched.
  EXPECT_EQ(shop_.fake.call_count(FakeConnector::Op::Categories), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "shop.db.new"));
  cache_->rebuilding = false;
  ASSERT_TRUE(run_full(12));
  EXPECT_EQ(count(), 5u);
  // A rebuild takes the flag down again when it ends, or the next one would be refused.
  EXPECT_FALSE(cache_->rebuilding);
}

TEST_F(SyncTest, FailedFullSyncLeavesTheLiveCacheAsItWas) {
  seed_cache(products(3), 9);
  // Each case arranges one fault and names the error expected. The cases run on one fixture, so a
  // handler set by an earlier case stays until a later one replaces it.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    tavo_core::AppError error;
  };
  const auto stalled = tavo_core::AppError::server("tavo_products : la pagination n'avance pas");
  const Case cases[] = {
      {"error on the third page",
       [&] {
         shop_.set_products(products(2500));
         shop_.fake.edit([](FakeConnector::Handlers& h) {
           h.products_page = [](std::uint64_t after, std::uint32_t limit) -> ShopResult<ProductPage> {
             // Two pages of 1000 arrive and the third request, after id 2000, fails. The rebuild
             // is well under way by then.
             if (after >= 2000) return std::unexpected(tavo_core::AppError::network("coupé"));
             return FakeConnector::page_of(products(2500), after, limit);
           };
         });
       },
       tavo_core::AppError::network("coupé")},
      {"next id that does not move",
       [&] {
         shop_.fake.edit([](FakeConnector::Handlers& h) {
           h.products_page = [](std::uint64_t after, std::uint32_t) -> ShopResult<ProductPage> {
             // The next id repeats the one just asked for, 0 at the first request, so the paging
             // stands still.
             ProductPage page{{product(after + 1, "x")}, after, true, std::nullopt};
             return page;
           };
         });
       },
       stalled},
      {"the same product in two pages",
       [&] {
         shop_.fake.edit([](FakeConnector::Handlers& h) {
           h.products_page = [](std::uint64_t after, std::uint32_t) -> ShopResult<ProductPage> {
             // The next ids do advance, to 10 and then 20, so the paging itself is in order. The
             // failure comes from the second insertion of product 5.
             return ProductPage{{product(5, "x")}, after + 10, after == 0, std::nullopt};
           };
         });
       },
       tavo_core::AppError::server("cache local : UNIQUE constraint failed: products.id")},
      {"categories refused", [&] { shop_.fake.fail_next(Op::Categories, tavo_core::AppError::auth("clé refusée")); },
       tavo_core::AppError::auth("clé refusée")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const auto report = run_full(99);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), c.error);
    // The rebuild writes to a file beside the cache and swaps it in only at the end, so a failure
    // leaves the 3 products and cursor 9. The run was given 99, which makes a wrongly stored
    // cursor visible.
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(state("cursor"), "9");
  }
}

TEST_F(SyncTest, AFailedWriteStopsTheReadingAhead) {
  seed_cache(products(3), 9);
  // A shop with no end of pages, every one repeating product 5: the second
  // page fails its write, and the pages read ahead of it are dropped.
  shop_.fake.edit([](FakeConnector::Handlers& h) {
    h.products_page = [](std::uint64_t after, std::uint32_t) -> ShopResult<ProductPage> {
      return ProductPage{{product(5, "x")}, after + 10, true, std::nullopt};
    };
  });
  const auto report = run_full(99);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), tavo_core::AppError::server("cache local : UNIQUE constraint failed: products.id"));
  // Two pages written, at most kPagesReadAhead waiting and one in flight.
  EXPECT_LE(shop_.fake.call_count(Op::ProductsPage), 2 + kPagesReadAhead + 1);
  // Progress is reported once a page is written, so the failed second page has no event.
  EXPECT_EQ(progress_.size(), 1u);
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(state("cursor"), "9");
}

TEST_F(SyncTest, DeltaAppliesWhatTheFeedNames) {
  auto rows = products(6);
  // Indexes 4 and 5 are products 5 and 6. They move to category 3 before the cache is filled, so
  // the cache itself can tell which products a change of that category concerns.
  rows[4].category_id = rows[5].category_id = 3;
  rows[4].category_ids = rows[5].category_ids = {3};
  seed_cache(rows, 10);

  // On the shop: 1 renamed, 2 upserted then deleted, 3 deleted then
  // upserted (renamed), 4 gone although the feed says upsert, 7 created;
  // category 3 changed (products 5 and 6 read again, 6 deleted meanwhile);
  // an order entry to skip.
  rows[0].name = "Produit 1 renommé";
  rows[2].name = "Produit 3 revenu";
  rows[4].category = "Cuisine équipée";
  rows.push_back(product(7, "Nouveau"));
  std::vector<ProductRow> on_shop;
  for (const auto& r : rows) {
    // Products 2, 4 and 6 are no longer on the shop, each for another reason: 2 and 6 are deleted
    // in the feed, while 4 is only found missing when it is read.
    if (r.id != 2 && r.id != 4 && r.id != 6) on_shop.push_back(r);
  }
  shop_.set_products(on_shop);
  shop_.categories.push_back(category(4, "Jardin"));
  // The two pages count as one list in which the last entry for an id decides. Product 2 goes from
  // upsert to delete and product 3 from delete to upsert.
  shop_.feed = {
      feed_page({change("product", 1), change("product", 2), change("product", 3, ChangeOp::Delete)}, 12, true),
      feed_page(
          {change("product", 2, ChangeOp::Delete), change("product", 3), change("order", 1),
           change("product", 6, ChangeOp::Delete), change("category", 3), change("product", 4), change("product", 7)},
          20),
  };

  auto outcome = delta(shop_.fake, *cache_, recorder());
  ASSERT_TRUE(outcome) << outcome.error().debug();
  const auto& report = std::get<SyncReport>(*outcome);
  // Re-read: 1, 3, 4, 5, 7 (4 missing on the shop). Deleted: 2, 6, and 4.
  EXPECT_EQ(report, (SyncReport{SyncMode::Delta, std::nullopt, 4, 3, 0, std::nullopt}));
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 3, 5, 7}));
  EXPECT_EQ(name_of(1), "Produit 1 renommé");
  EXPECT_EQ(name_of(3), "Produit 3 revenu");
  EXPECT_EQ(state("cursor"), "20");
  // Done counts the rows received and total the ids asked for, so product 4 leaves it at 4 of 5.
  EXPECT_EQ(progress_, (std::vector<Progress>{{SyncMode::Delta, 4, 5}}));
  const auto by_ids = shop_.fake.calls(Op::ProductsByIds);
  ASSERT_EQ(by_ids.size(), 1u);
  // One sorted request without repeats. Product 5 is in it although the feed names only its
  // category. Product 6 shares that category but is left out, as its deletion is already known.
  EXPECT_EQ(by_ids[0].args, "ids=1,3,4,5,7");
  const auto feed = shop_.fake.calls(Op::Changes);
  ASSERT_EQ(feed.size(), 2u);
  EXPECT_EQ(feed[0].args, "cursor=10&limit=5000");
  // The second request continues from the next cursor of the first page. The stored cursor is
  // written only at the end.
  EXPECT_EQ(feed[1].args, "cursor=12&limit=5000");
  const auto tree = cache_->with([](Store& s) { return *s.category_tree({}); });
  // Three categories to start with, plus the added category 4. The feed named only 3, but the
  // category list is read as a whole.
  EXPECT_EQ(tree.size(), 4u);
}

TEST_F(SyncTest, DeltaReReadsInChunksOfFiveHundred) {
  seed_cache(products(1200), 3);
  std::vector<Change> touched;
  for (std::uint64_t id = 1; id <= 1200; ++id) touched.push_back(change("product", id));
  shop_.feed = {feed_page(touched, 4)};
  ASSERT_TRUE(delta(shop_.fake, *cache_, recorder()));
  // 1200 ids make two chunks of 500 and one of 200, with one event after each.
  EXPECT_EQ(progress_,
            (std::vector<Progress>{
                {SyncMode::Delta, 500, 1200}, {SyncMode::Delta, 1000, 1200}, {SyncMode::Delta, 1200, 1200}}));
  EXPECT_EQ(shop_.fake.call_count(Op::ProductsByIds), 3u);
}

TEST_F(SyncTest, EmptyFeedOnlyMovesTheCursorForward) {
  seed_cache(products(2), 30);
  shop_.feed = {feed_page({}, 35)};
  auto outcome = delta(shop_.fake, *cache_, recorder());
  ASSERT_TRUE(outcome);
  // Every other field keeps its default: nothing written, nothing deleted, no reason.
  EXPECT_EQ(std::get<SyncReport>(*outcome), (SyncReport{SyncMode::Delta}));
  EXPECT_EQ(state("cursor"), "35");
  EXPECT_EQ(shop_.fake.call_count(Op::ProductsByIds), 0u);
  EXPECT_TRUE(progress_.empty());

  // A feed answering a lower position never moves the cursor back.
  shop_.feed = {feed_page({}, 12)};
  ASSERT_TRUE(delta(shop_.fake, *cache_, recorder()));
  EXPECT_EQ(state("cursor"), "35");
}

TEST_F(SyncTest, UnreadableStoredCursorReadsTheFeedFromItsStart) {
  seed_cache(products(1), 5);
  // Each pair is the stored text and the position the feed must be asked for. Text that is no
  // unsigned 64-bit number, one above the maximum included, starts from 0. A leading plus and the
  // maximum itself are accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "cursor=0"},
      {"-3", "cursor=0"},
      {"+", "cursor=0"},
      {"", "cursor=0"},
      {"18446744073709551616", "cursor=0"},
      {"+17", "cursor=17"},
      {"18446744073709551615", "cursor=18446744073709551615"},
  };
  for (const auto& [stored, asked] : cases) {
    SCOPED_TRACE(stored);
    // The assertion sits inside a lambda, so a failure leaves the lambda only and the test goes on
    // to its own checks.
    cache_->with([&](Store& s) { ASSERT_TRUE(s.set_state("cursor", stored)); });
    shop_.fake.clear_calls();
    // Nothing more is announced, so the low position ends the run quietly, and the one request
    // made can be checked.
    shop_.feed = {feed_page({}, 0)};
    ASSERT_TRUE(delta(shop_.fake, *cache_, recorder()));
    ASSERT_EQ(shop_.fake.calls(Op::Changes).size(), 1u);
    EXPECT_EQ(shop_.fake.calls(Op::Changes)[0].args, std::string(asked) + "&limit=5000");
  }
}

TEST_F(SyncTest, FailedDeltaKeepsTheCursorAndTheProducts) {
  seed_cache(products(800), 50);
  std::vector<Change> touched;
  for (std::uint64_t id = 1; id <= 800; ++id)
    touched.push_back(change("product", id, id == 1 ? ChangeOp::Delete : ChangeOp::Upsert));
  auto renamed = products(800);
  // New names and a new category on the shop make any partial write visible: the checks below look
  // for the old name of product 2 and the old three categories.
  for (auto& r : renamed) r.name += " modifié";
  shop_.set_products(renamed);
  shop_.categories.push_back(category(9, "Jardin"));

  struct Case {
    const char* what;
    std::vector<ChangesPage> feed;
    std::function<void()> arrange;
    tavo_core::AppError error;
  };
  const Case cases[] = {
      {"error in the second chunk",
       {feed_page(touched, 60)},
       [&] {
         shop_.fake.edit([](FakeConnector::Handlers& h) {
           auto first = h.products_by_ids;
           // The counter is shared through a pointer because the handler may be copied, and all
           // copies must count the same calls. Only the second call fails. The first chunk has
           // been read by then, yet it must not show in the cache.
           h.products_by_ids = [first, calls = std::make_shared<int>(0)](IdList ids) -> ShopResult<ProductPage> {
             if (++*calls == 2) return std::unexpected(tavo_core::AppError::server("tavo_products : 500"));
             return first(ids);
           };
         });
       },
       tavo_core::AppError::server("tavo_products : 500")},
      {"feed that does not advance",
       {feed_page(touched, 60, true), feed_page({}, 60, true)},
       [] {},
       tavo_core::AppError::server("tavo_changes : la pagination n'avance pas")},
      {"feed answering below the cursor with more to come",
       {feed_page({}, 40, true)},
       [] {},
       tavo_core::AppError::server("tavo_changes : la pagination n'avance pas")},
      {"feed refused",
       {},
       [&] { shop_.fake.fail_next(Op::Changes, tavo_core::AppError::network("délai dépassé")); },
       tavo_core::AppError::network("délai dépassé")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shop_.feed = c.feed;
    c.arrange();
    const auto outcome = delta(shop_.fake, *cache_, recorder());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
    // With the cursor still at 50 the next run reads the same changes again, so nothing the feed
    // named is lost.
    EXPECT_EQ(state("cursor"), "50");
    EXPECT_EQ(count(), 800u);
    EXPECT_EQ(name_of(2), "Produit 2");
    EXPECT_EQ(cache_->with([](Store& s) { return s.category_tree({})->size(); }), 3u);
  }
}

TEST_F(SyncTest, ResyncPageStopsTheDeltaWithoutWritingProducts) {
  seed_cache(products(3), 8);
  shop_.set_products(products(5));
  // The first page holds a new product and a deletion. Both are dropped, because the second page
  // says that the feed can no longer be relied on.
  shop_.feed = {feed_page({change("product", 4), change("product", 1, ChangeOp::Delete)}, 9, true),
                ChangesPage{{change("product", 5)}, 11, true, false}};
  auto outcome = delta(shop_.fake, *cache_, recorder());
  ASSERT_TRUE(outcome);
  // The request for a resynchronisation is a result and not an error, so the caller can go on with
  // a full rebuild.
  EXPECT_TRUE(std::holds_alternative<ResyncNeeded>(*outcome));
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(state("cursor"), "8");
  EXPECT_EQ(shop_.fake.call_count(Op::ProductsByIds), 0u);
}

TEST_F(SyncTest, SyncProductsChoosesTheRunAndStampsTheCache) {
  shop_.set_products(products(4));
  // The position the meta announces, kept apart from the 90 and 75 of the feed pages to show which
  // of them ends up stored.
  shop_.meta.change_cursor = 70;

  struct Case {
    const char* what;
    bool full_requested;
    bool needs_full_sync;
    std::vector<ChangesPage> feed;
    SyncMode mode;
    std::optional<std::string_view> reason;
  };
  // The order counts: the first case fills the cache, and the incremental one needs the 4 products
  // and cursor 70 left by the rebuilds before it. When both flags are set, the reason given is the
  // user's request.
  const Case cases[] = {
      {"cache created at opening", false, true, {}, SyncMode::Full, kReasonNewCache},
      {"asked by the user", true, false, {}, SyncMode::Full, kReasonAsked},
      {"asked by the user on a new cache", true, true, {}, SyncMode::Full, kReasonAsked},
      {"feed purged", false, false, {ChangesPage{{}, 90, true, false}}, SyncMode::Full, kReasonFeedPurged},
      {"incremental", false, false, {feed_page({}, 75)}, SyncMode::Delta, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a time stamp of its own, so one left over from the previous run would be
    // noticed.
    clock_.advance(std::chrono::seconds(10));
    shop_.feed = c.feed;
    const auto report = run_sync(c.full_requested, c.needs_full_sync);
    ASSERT_TRUE(report) << report.error().debug();
    EXPECT_EQ(report->mode, c.mode);
    EXPECT_EQ(report->full_reason, c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
    // The incremental run finds an empty feed and writes nothing, but the local total is still 4,
    // since it counts the cache and not the run.
    EXPECT_EQ(report->upserted, c.mode == SyncMode::Full ? 4u : 0u);
    EXPECT_EQ(report->total_local, 4u);
    EXPECT_EQ(report->mismatch, std::nullopt);
    EXPECT_EQ(state("last_sync_at"), std::to_string(clock_.unix_seconds()));
    // A rebuild stores the position read before it began, never the page's.
    EXPECT_EQ(state("cursor"), c.mode == SyncMode::Full ? "70" : "75");
  }
}

TEST_F(SyncTest, SyncProductsReportsACountMismatch) {
  shop_.set_products(products(3));
  // An absent count is taken as 0, and the run still succeeds.
  shop_.meta.counts.erase("product");
  const auto report = run_sync(true, false);
  ASSERT_TRUE(report);
  // The shop's count comes first and the local one second.
  EXPECT_EQ(report->mismatch, (std::pair<std::uint64_t, std::uint64_t>{0, 3}));
  EXPECT_EQ(tavo_base::json::write(report->mismatch), "[0,3]");
}

TEST_F(SyncTest, IncompatibleModuleStopsBeforeAnyRead) {
  shop_.meta.api_version = 2;
  shop_.meta.module_version = "0.30.0";
  const auto report = run_sync(true, false);
  ASSERT_FALSE(report);
  // The error names what is needed, then what was found: the module version with its api version.
  EXPECT_EQ(report.error(), tavo_core::AppError::module_outdated("api v1", "0.30.0 (api v2)"));
  EXPECT_EQ(shop_.fake.call_count(Op::Categories), 0u);
  // No stamp either, so the refused run does not look like a sync that took place.
  EXPECT_EQ(state("last_sync_at"), std::nullopt);
}

// ---------------------------------------------------------------------------
// End to end: the webservice connector against the fake shop on loopback.

class ShopSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tavo_fakeshop::Options options;
    options.seed = "1234";
    shop_ = std::make_unique<tavo_fakeshop::FakeShop>(options);
    ASSERT_EQ(shop_->start(), std::nullopt);
    auto connector = tavo_conn_webservice::WebserviceConnector::create({shop_->url(), shop_->webservice_key(), false});
    ASSERT_TRUE(connector) << connector.error().debug();
    connector_ = std::move(*connector);
    auto opened = Store::open(dir_.path() / "shop.db");
    ASSERT_TRUE(opened);
    // Opening tells whether the cache needs a full sync, as it does for a new file. The first
    // sync() passes this on.
    needs_full_sync_ = opened->needs_full_sync;
    cache_ = std::make_unique<CatalogCache>(std::move(opened->store));
    clock_.set_unix_seconds(kNow);
  }

  SyncResult<SyncReport> sync(bool full_requested = false) {
    auto report = sync_products(
        *connector_, *cache_, [this](Progress p) { progress_.push_back(p); }, full_requested, needs_full_sync_, clock_);
    // The flag falls only after a success, so a first sync that failed is followed by another full
    // one.
    if (report) needs_full_sync_ = false;
    return report;
  }

  std::uint64_t shop_products() {
    return shop_->store().with([](tavo_fakeshop::ShopData& d) { return d.products.size(); });
  }
  std::uint64_t change_head() {
    return shop_->store().with([](tavo_fakeshop::ShopData& d) { return d.change_head; });
  }
  std::optional<std::string> state(std::string_view key) {
    return cache_->with([&](Store& s) { return *s.state(key); });
  }

  // Declared first, so the directory is removed only after the cache has closed its file.
  TempDir dir_;
  std::unique_ptr<tavo_fakeshop::FakeShop> shop_;
  std::unique_ptr<tavo_conn_webservice::WebserviceConnector> connector_;
  std::unique_ptr<CatalogCache> cache_;
  bool needs_full_sync_ = false;
  tavo_base::ManualClock clock_;
  std::vector<Progress> progress_;
};

TEST_F(ShopSyncTest, EditsBehindTheApplicationsBackReachTheCache) {
  ASSERT_TRUE(needs_full_sync_);
  const auto first = sync();
  ASSERT_TRUE(first) << first.error().debug();
  EXPECT_EQ(first->mode, SyncMode::Full);
  EXPECT_EQ(first->full_reason, std::string(kReasonNewCache));
  EXPECT_EQ(first->upserted, shop_products());
  EXPECT_EQ(first->total_local, shop_products());
  EXPECT_EQ(first->mismatch, std::nullopt);
  // Nothing changed on the shop during the run, so the position read at its start is still the
  // latest.
  EXPECT_EQ(state("cursor"), std::to_string(change_head()));
  ASSERT_EQ(progress_.size(), 2u);  // 1234 products: two pages
  EXPECT_EQ(progress_.back(), (Progress{SyncMode::Full, shop_products(), shop_products()}));

  // Rename one product and delete another the way the module records it.
  std::uint64_t renamed = 0;
  std::uint64_t removed = 0;
  shop_->store().with([&](tavo_fakeshop::ShopData& d) {
    auto it = d.products.begin();
    renamed = it->first;
    for (auto& [lang, text] : it->second.texts) text.name = "Renommé en douce";
    // The edit goes straight into the shop's data and leaves no trace in the feed by itself.
    // Without this entry the delta could not know of the rename.
    d.record_change("product", renamed, tavo_fakeshop::ChangeOp::Upsert);
    // The id is taken before the erasure, which would make the element unreadable.
    removed = std::next(it)->first;
    d.products.erase(removed);
    d.record_change("product", removed, tavo_fakeshop::ChangeOp::Delete);
  });

  progress_.clear();
  clock_.advance(std::chrono::seconds(60));
  const auto second = sync();
  ASSERT_TRUE(second) << second.error().debug();
  EXPECT_EQ(second->mode, SyncMode::Delta);
  EXPECT_EQ(second->full_reason, std::nullopt);
  EXPECT_EQ(second->upserted, 1u);
  EXPECT_EQ(second->deleted, 1u);
  EXPECT_EQ(second->total_local, shop_products());
  // One event for the one product read again. The deletion needs no read and is not part of the
  // count.
  EXPECT_EQ(progress_, (std::vector<Progress>{{SyncMode::Delta, 1, 1}}));
  EXPECT_EQ(state("cursor"), std::to_string(change_head()));
  EXPECT_EQ(state("last_sync_at"), std::to_string(kNow + 60));
  const std::vector<std::uint64_t> both{renamed, removed};
  const auto snapshots = cache_->with([&](Store& s) { return *s.snapshots(both); });
  // Two ids are asked for and one row comes back: a product that is not cached is left out of the
  // answer.
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].name, "Renommé en douce");
}

TEST_F(ShopSyncTest, PurgedFeedRebuildsInFull) {
  ASSERT_TRUE(sync());
  shop_->store().with([](tavo_fakeshop::ShopData& d) {
    const auto id = d.products.begin()->first;
    // Two new entries move the feed's head, then the purge removes everything up to it. The cached
    // position now lies before entries that no longer exist, so the feed cannot say what was
    // missed.
    d.record_change("product", id, tavo_fakeshop::ChangeOp::Upsert);
    d.record_change("product", id, tavo_fakeshop::ChangeOp::Upsert);
    d.purge_changes_through(d.change_head);
  });
  const auto report = sync();
  ASSERT_TRUE(report) << report.error().debug();
  EXPECT_EQ(report->mode, SyncMode::Full);
  EXPECT_EQ(report->full_reason, std::string(kReasonFeedPurged));
  EXPECT_EQ(report->upserted, shop_products());
  // The rebuild stores the new head, so the next sync can be incremental again.
  EXPECT_EQ(state("cursor"), std::to_string(change_head()));
}

TEST_F(ShopSyncTest, FeedThatDoesNotAdvanceKeepsTheCursor) {
  ASSERT_TRUE(sync());
  const auto cursor = state("cursor");
  ASSERT_TRUE(cursor.has_value());
  // The body of the answer below is built around this text, so its next cursor is exactly the
  // position asked for.
  const std::string stuck = cursor.value_or("");
  tavo_fakeshop::Fault fault;
  fault.route = "tavo_changes";
  fault.status = 200;
  // The page also holds a deletion of product 1. It must not be applied, which the last check of
  // the test confirms by the unchanged count.
  fault.body = R"({"changes":[{"id":1,"entity":"product","entityId":1,"op":"delete"}],"nextCursor":)" + stuck +
               R"(,"resync":false,"hasMore":true})";
  shop_->add_fault(fault);
  const auto report = sync();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), tavo_core::AppError::server("tavo_changes : la pagination n'avance pas"));
  EXPECT_EQ(state("cursor"), cursor);
  EXPECT_EQ(cache_->with([](Store& s) { return *s.count(); }), shop_products());
}

TEST_F(ShopSyncTest, AnswersLongerThanAskedAreRefusedAndChangeNothing) {
  ASSERT_TRUE(sync());
  const auto cursor = state("cursor");
  // A by-id read answered with a product nobody asked about.
  std::uint64_t changed = 0;
  shop_->store().with([&](tavo_fakeshop::ShopData& d) {
    changed = d.products.begin()->first;
    d.record_change("product", changed, tavo_fakeshop::ChangeOp::Upsert);
  });
  // One product more than asked for, on each answer of this route. The fault stays until
  // clear_faults(), so it also meets the full sync further down.
  shop_->add_fault({.route = "tavo_products", .more = 1});
  const auto delta = sync();
  ASSERT_FALSE(delta);
  EXPECT_EQ(delta.error(), tavo_core::AppError::server("tavo_products : réponse incohérente du module"));
  EXPECT_EQ(state("cursor"), cursor);  // the change is read again next time

  // A page longer than its limit: the rebuild is abandoned, the cache kept.
  const auto full = sync(true);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), tavo_core::AppError::server("tavo_products : réponse incohérente du module"));
  EXPECT_EQ(state("cursor"), cursor);
  EXPECT_EQ(cache_->with([](Store& s) { return *s.count(); }), shop_products());

  shop_->clear_faults();
  const auto healed = sync();
  ASSERT_TRUE(healed) << healed.error().debug();
  // The same recorded change, at last applied: the two failed runs did not move the cursor past
  // it.
  EXPECT_EQ(healed->upserted, 1u);
}

TEST_F(ShopSyncTest, ShortPagesStillReachTheEnd) {
  // A shop that serves fewer products per page than asked still moves on by
  // its next id.
  tavo_fakeshop::Fault fault;
  fault.route = "tavo_products";
  // Pages end at 300 products although 1000 are asked for.
  fault.fewer = 300;
  shop_->add_fault(fault);
  const auto report = sync(true);
  ASSERT_TRUE(report) << report.error().debug();
  EXPECT_EQ(report->upserted, shop_products());
  // 1234 products make four pages of 300 and one of 34. A run that took a short page for the last
  // one would have stopped after the first event.
  EXPECT_EQ(progress_.size(), 5u);
}

}  // namespace
}  // namespace tavo_engine
