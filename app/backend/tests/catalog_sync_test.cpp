/*
 * Runs catalog_sync against a scripted shop and a real cache file, then looks at the report, the
 * session's flags and the events sent. The session is shared between the fixture and the current
 * slot, so a test sees directly what a sync did to needs_full_sync and syncing. The first sync
 * rebuilds the cache because that flag is set on a new store; a success clears it and later syncs
 * read the change feed. The last test goes through the whole backend by command name.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "catalog/catalog.hpp"
#include "catalog/catalog_info.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_base/json.hpp"
#include "tavo_connector/testing/fake_connector.hpp"
#include "tavo_store/store.hpp"
#include "tavo_store/testing/catalog_fixture.hpp"
#include "test_host.hpp"

namespace tavo_app_lib::catalog {
namespace {

using tavo_connector::ChangesPage;
using tavo_connector::ProductPage;
using tavo_connector::ProductRow;
using tavo_connector::ShopResult;
using tavo_connector::testing::FakeConnector;
using tavo_core::AppError;
using tavo_store::testing::product;

namespace json = tavo_base::json;

// Also written out as lastSyncAt in the JSON expected by the first test, so the two must change
// together.
constexpr std::uint64_t kNow = 1'750'000'000;

// An open session on a fresh cache, its shop scripted through the fake
// connector: three products and an empty change feed at position 12.
class CatalogSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.manual_clock().set_unix_seconds(kNow);
    for (std::uint64_t id = 1; id <= 3; ++id) rows_.push_back(product(id, "Produit " + std::to_string(id)));
    auto meta = FakeConnector::compatible_meta();
    // The announced count matches the three rows served, in line with the null mismatch and the
    // total of 3 that the first test expects.
    meta.counts["product"] = rows_.size();
    meta.change_cursor = 12;
    // meta is captured by copy since it is local to SetUp and the handlers run later. Rows are
    // reached through the fixture instead, so the page handler serves whatever rows_ holds at the
    // time of the call.
    shop_->edit([this, meta](FakeConnector::Handlers& h) {
      h.meta = [meta]() -> ShopResult<tavo_connector::ShopMeta> { return meta; };
      h.categories = []() -> ShopResult<std::vector<tavo_connector::CategoryRow>> {
        return std::vector<tavo_connector::CategoryRow>{};
      };
      h.products_page = [this](std::uint64_t after, std::uint32_t limit) -> ShopResult<ProductPage> {
        return FakeConnector::page_of(rows_, after, limit);
      };
      // Hands back the cursor it was given, with no changes: the feed never moves and an
      // incremental sync finds nothing to do.
      h.changes = [](std::uint64_t cursor, std::uint32_t) -> ShopResult<ChangesPage> {
        return ChangesPage{{}, cursor, false, false};
      };
    });

    auto opened = tavo_store::Store::open(dir_.path() / "p1.db");
    ASSERT_TRUE(opened);
    session_ = std::make_shared<Session>();
    session_->shop_profile.id = "p1";
    session_->shop_profile.name = "Dupont & Fils";
    // The trailing space is deliberate test data: the info returned after a sync must show the
    // address exactly as the profile holds it.
    session_->shop_profile.url = "https://boutique.example/ ";
    session_->shop_profile.station = "Caisse 1";
    session_->shop_connector = shop_;
    session_->catalog_store = std::make_shared<tavo_engine::CatalogCache>(std::move(opened->store));
    // Opening the store decides whether a rebuild is due; the session only carries the answer to
    // the first sync.
    session_->needs_full_sync = opened->needs_full_sync;
    current_.replace(session_);
  }

  // Keeps only the payloads of sync events, in the order they were sent, so other events do not
  // disturb the comparison.
  std::vector<std::string> progress_events() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : host_.events()) {
      if (name == "sync-progress") out.push_back(payload);
    }
    return out;
  }

  // Must come before host_, which is built from its path, and is destroyed after the session that
  // holds the open store.
  testing::TempDir dir_;
  testing::TestHost host_{dir_.path()};
  Current current_;
  std::shared_ptr<FakeConnector> shop_ = std::make_shared<FakeConnector>();
  std::shared_ptr<Session> session_;
  std::vector<ProductRow> rows_;
};

TEST_F(CatalogSyncTest, FirstSyncRebuildsAndAnswersReportAndInfo) {
  ASSERT_TRUE(session_->needs_full_sync);
  // The caller does not ask for a full sync, yet the report says "full": the flag on the session
  // is enough to force one.
  const auto result = catalog_sync(host_, current_, false);
  ASSERT_TRUE(result) << result.error().debug();
  EXPECT_EQ(json::write(*result),
            R"({"report":{"mode":"full","fullReason":"cache absent ou schéma modifié","upserted":3,"deleted":0,)"
            R"("totalLocal":3,"mismatch":null},"info":{"profileId":"p1","name":"Dupont & Fils",)"
            R"("url":"https://boutique.example/ ","station":"Caisse 1","count":3,"lastSyncAt":1750000000,)"
            R"("needsFullSync":false}})");
  EXPECT_FALSE(session_->needs_full_sync);
  EXPECT_FALSE(session_->syncing);
  EXPECT_EQ(progress_events(), (std::vector<std::string>{R"({"mode":"full","done":3,"total":3})"}));

  // Then incremental; the user can still ask for a rebuild.
  auto next = catalog_sync(host_, current_, false);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->report.mode, tavo_engine::SyncMode::Delta);
  EXPECT_EQ(next->report.full_reason, std::nullopt);
  // Nothing requires a rebuild any more, so the reason given is the user's request and no longer
  // the missing cache.
  next = catalog_sync(host_, current_, true);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->report.full_reason, "resynchronisation demandée");
}

TEST_F(CatalogSyncTest, FailedSyncKeepsTheRebuildDueAndFreesTheFlag) {
  // Only the next product page fails, after the sync has begun, so the retry below succeeds
  // without scripting the shop again.
  shop_->fail_next(FakeConnector::Op::ProductsPage, AppError::network("connexion refusée"));
  const auto failed = catalog_sync(host_, current_, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), AppError::network("connexion refusée"));
  // Clearing the flag before the end would make the next sync incremental on a cache that was
  // never filled; leaving syncing set would refuse every later call.
  EXPECT_TRUE(session_->needs_full_sync);
  EXPECT_FALSE(session_->syncing);
  const auto summary = info(*session_);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->last_sync_at, std::nullopt);
  EXPECT_EQ(summary->count, 0u);

  const auto retried = catalog_sync(host_, current_, false);
  ASSERT_TRUE(retried) << retried.error().debug();
  // The retry passes false as well, so this reason proves that the rebuild was still due from the
  // first attempt.
  EXPECT_EQ(retried->report.full_reason, "cache absent ou schéma modifié");
}

TEST_F(CatalogSyncTest, SecondCallWhileOneRunsIsRefused) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  // Holds the first sync inside its categories request: the handler reports that it was entered,
  // then waits until the test releases it. The flags are read under the mutex, so a notification
  // sent before the wait starts is not lost.
  shop_->edit([&](FakeConnector::Handlers& h) {
    h.categories = [&]() -> ShopResult<std::vector<tavo_connector::CategoryRow>> {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      return std::vector<tavo_connector::CategoryRow>{};
    };
  });
  auto first = std::async(std::launch::async, [&] { return catalog_sync(host_, current_, false); });
  {
    std::unique_lock lock(mutex);
    // Without this wait the second call could start before the first and be the one that runs.
    changed.wait(lock, [&] { return entered; });
  }
  // Asking for a full sync does not override the running one: the call is refused at once, neither
  // queued nor merged.
  const auto second = catalog_sync(host_, current_, true);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), AppError::validation("une synchronisation est déjà en cours"));
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  ASSERT_TRUE(first.get());
  // The slot is free again once the first sync ends. The blocking handler is still in place, but
  // released stays true and it returns immediately.
  EXPECT_TRUE(catalog_sync(host_, current_, false));
}

TEST_F(CatalogSyncTest, InfoReadsLastSyncAtOnlyAsAWholeNumber) {
  // One optional sign and then digits only, within 64 signed bits: the lowest value is accepted,
  // while 9223372036854775808 is one above the highest and gives nothing.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"42", 42},
      {"+42", 42},
      {"-7", -7},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {" 42", std::nullopt},
      {"4.2", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    session_->catalog_store->with([&](tavo_store::Store& s) { ASSERT_TRUE(s.set_state("last_sync_at", text)); });
    const auto summary = info(*session_);
    // Unreadable text empties only this field; info itself still succeeds.
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->last_sync_at, expected) << text;
  }
}

TEST(CatalogSyncCommand, IsRegisteredAndChecksItsArguments) {
  testing::TempDir dir;
  auto host = std::make_shared<testing::TestHost>(dir.path());
  auto started = Backend::start(host);
  ASSERT_TRUE(started) << started.error();
  auto& backend = **started;
  // The argument is valid, so the call gets as far as the command, which refuses because no shop
  // is open.
  auto reply = testing::call(backend, "catalog_sync", R"({"full":false})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, AppError::validation("aucune boutique ouverte").to_json());
  // No shop is open here either, but the missing key is reported first: arguments are checked
  // before the command runs. This error is a plain JSON string.
  reply = testing::call(backend, "catalog_sync", "{}");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json,
            R"("invalid args `full` for command `catalog_sync`: command catalog_sync missing required key full")");
}

}  // namespace
}  // namespace tavo_app_lib::catalog
