/*
 * Checks how a plan of changes is applied to a shop: batches, journal, cancelling, conflicts,
 * retry, undo and the state left in the session. ApplyTest calls bulk_apply directly, with a
 * FakeConnector whose bulk handler hands requests to ScriptedShop, an in-memory table that checks
 * expected values. ApplyShopTest sends the work as named commands through the back end to a fake
 * shop on loopback. In both, a plan waits in the session, an apply consumes it by id, and the
 * action id it returns is what retry and undo previews start from.
 */
#include "bulk/bulk_apply.hpp"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "backend_test.hpp"
#include "journal/journal.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "tavo_connector/testing/fake_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::bulk {
namespace {

namespace journal = tavo_store::journal;
using nlohmann::json;
using tavo_connector::BulkRequest;
using tavo_connector::BulkResponse;
using tavo_connector::RowResult;
using tavo_connector::RowStatus;
using tavo_connector::ShopResult;
using tavo_connector::testing::FakeConnector;
using tavo_core::AppError;

// A shop that holds one value per (object, field), refuses a row whose
// expected values no longer match, and writes the others.
class ScriptedShop {
 public:
  // Gives the shop a value before the test runs. A field that is not held accepts whatever a row
  // expects, so tests that want no conflict can skip this call.
  void hold(std::uint64_t id, const std::string& field, json value) {
    std::lock_guard lock(mutex_);
    values_[{id, field}] = std::move(value);
  }
  // Indexing the map inserts a null for a pair that is not held. A later row that expects a real
  // value there would then be taken for a conflict, so read a field only after it has been held or
  // written.
  json value(std::uint64_t id, const std::string& field) {
    std::lock_guard lock(mutex_);
    return values_[{id, field}];
  }

  // Rows are judged one by one and as a whole: a single field that moved refuses all of that row's
  // values, while the other rows are still written. A row without expectations, as a forced retry
  // sends, cannot conflict.
  ShopResult<BulkResponse> write(const BulkRequest& request) {
    std::lock_guard lock(mutex_);
    BulkResponse response;
    for (const auto& row : request.rows) {
      bool moved = false;
      for (const auto& [field, expected] : row.expect) {
        const auto held = values_.find({row.id, field});
        if (held != values_.end() && held->second != *expected) moved = true;
      }
      if (moved) {
        tavo_connector::FieldValues current;
        // Reports the held value of each field the row wanted to set, which is where the "actuel :
        // 12" in the conflict messages comes from.
        for (const auto& [field, ignored] : row.set) current.emplace(field, values_[{row.id, field}]);
        response.results.push_back(RowResult{row.id, RowStatus::Conflict, std::nullopt, std::move(current)});
        continue;
      }
      for (const auto& [field, value] : row.set) values_[{row.id, field}] = *value;
      response.results.push_back(RowResult{row.id, RowStatus::Ok, std::nullopt, std::nullopt});
    }
    return response;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::string>, json> values_;
};

// Ids run from 1 to count, each with its price going from 10 to 11, so the count alone decides how
// many batches an apply needs.
std::vector<journal::Change> price_changes(std::uint64_t count) {
  std::vector<journal::Change> changes;
  for (std::uint64_t id = 1; id <= count; ++id) changes.push_back({id, "price", "10", "11"});
  return changes;
}

class ApplyTest : public ::testing::Test {
 protected:
  // Builds by hand what opening a shop would provide: a journal and a cache in separate files, and
  // a session holding the profile, the connector and the cache. The id "p1", the station and the
  // fixed clock are values the tests look for later, so change them together.
  void SetUp() override {
    auto opened = journal::Journal::open(dir_.path() / "settings.db");
    ASSERT_TRUE(opened);
    journal_ = std::make_unique<JournalState>(std::move(*opened));
    host_.manual_clock().set_unix_seconds(1'700'000'000);

    auto cache = tavo_store::Store::open(dir_.path() / "shop.db");
    ASSERT_TRUE(cache) << cache.error().debug();
    session_ = std::make_shared<catalog::Session>();
    session_->shop_profile.id = "p1";
    session_->shop_profile.station = "Caisse 2";
    session_->shop_connector = shop_;
    session_->catalog_store = std::make_shared<tavo_engine::CatalogCache>(std::move(cache->store));
    current_.replace(session_);
    answer_with_shop();
  }

  // The handler looks up values_ when it is called, so values held after SetUp still count. Tests
  // that install their own handler replace this one and call values_.write themselves.
  void answer_with_shop() {
    shop_->edit([&](FakeConnector::Handlers& h) { h.bulk = [&](const BulkRequest& r) { return values_.write(r); }; });
  }

  // Stores a plan directly instead of running a real preview, so a test can choose any changes and
  // kind. The session keeps one waiting plan, and a second call replaces the first.
  std::uint64_t preview(std::vector<journal::Change> changes, std::string kind = "price") {
    Pending plan;
    plan.id = ++last_plan_id_;
    plan.kind = std::move(kind);
    plan.label = "Prix +10 %";
    plan.params = R"({"percent":"10"})";
    plan.changes = std::move(changes);
    plan.entity = tavo_engine::Entity::Product;
    return session_->pending_plan.store(std::move(plan));
  }

  std::expected<ApplyResult, AppError> apply(std::uint64_t plan_id) {
    return bulk_apply(host_, current_, *journal_, plan_id);
  }

  // Searches the latest listing of profile "p1". An unknown id fails the test but returns an empty
  // row, so the caller's other checks still run.
  journal::ActionRow action(std::int64_t id) {
    auto rows = journal_->with([](journal::Journal& j) { return j.list("p1", 100); });
    for (const auto& row : *rows) {
      if (row.id == id) return row;
    }
    ADD_FAILURE() << "no action " << id;
    return {};
  }

  // The limit is far above the largest plan used with this fixture, 1500 lines, so nothing is cut
  // off.
  std::vector<journal::LineRow> lines(std::int64_t id) {
    return *journal_->with([&](journal::Journal& j) { return j.lines(id, 100000); });
  }

  std::vector<std::string> progress_events() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : host_.events()) {
      if (name == "bulk-progress") out.push_back(payload);
    }
    return out;
  }

  testing::TempDir dir_;
  // Takes its folder from dir_, which must therefore be declared first. That order also destroys
  // the journal and the session before the folder.
  testing::TestHost host_{dir_.path()};
  catalog::Current current_;
  std::unique_ptr<JournalState> journal_;
  std::shared_ptr<FakeConnector> shop_ = std::make_shared<FakeConnector>();
  ScriptedShop values_;
  std::shared_ptr<catalog::Session> session_;
  // The first stored plan gets id 101, clear of the fixed ids 7 and 8 that one test gives its own
  // plans.
  std::uint64_t last_plan_id_ = 100;
};

// Batches hold 500 rows, so 1001 changes make 500 + 500 + 1. The odd row shows that a last batch
// of one is still sent and that `done` ends on the total.
TEST_F(ApplyTest, ThousandAndOnePricesGoOutInThreeBatches) {
  const auto plan = preview(price_changes(1001));
  const auto applied = apply(plan);
  ASSERT_TRUE(applied) << applied.error().debug();

  EXPECT_EQ(shop_->call_count(FakeConnector::Op::Bulk), 3u);
  EXPECT_EQ(json::parse(shop_->calls(FakeConnector::Op::Bulk)[0].args)["station"], "Caisse 2");
  EXPECT_EQ(progress_events(), (std::vector<std::string>{R"({"done":500,"total":1001,"batch":1,"batches":3})",
                                                         R"({"done":1000,"total":1001,"batch":2,"batches":3})",
                                                         R"({"done":1001,"total":1001,"batch":3,"batches":3})"}));
  EXPECT_EQ(
      tavo_base::json::write(*applied),
      R"({"actionId":)" + std::to_string(applied->action_id) +
          R"(,"label":"Prix +10 %","report":{"ok":1001,"conflicts":0,"errors":0,"notSent":0,"stopped":null,"problems":[]}})");

  const auto row = action(applied->action_id);
  EXPECT_EQ(row.status, "done");
  EXPECT_EQ(row.ok, 1001);
  EXPECT_EQ(row.kind, "price");
  EXPECT_EQ(row.started_at, 1'700'000'000);
  EXPECT_FALSE(row.message);
  EXPECT_FALSE(session_->busy.load());
  EXPECT_EQ(values_.value(1001, "price"), "11");

  // A plan is applied once.
  EXPECT_EQ(apply(plan).error(), AppError::validation("aperçu périmé : relancez l'aperçu"));
}

// The second preview replaces the first. Applying the outdated id must fail without consuming the
// plan that is now waiting.
TEST_F(ApplyTest, StaleOrMissingPlanLeavesTheWaitingOne) {
  const auto first = preview(price_changes(1));
  const auto second = preview(price_changes(2));
  EXPECT_EQ(apply(first).error(), AppError::validation("aperçu périmé : relancez l'aperçu"));
  EXPECT_EQ(session_->pending_plan.waiting_id(), second);
  EXPECT_EQ(shop_->call_count(FakeConnector::Op::Bulk), 0u);

  current_.replace(nullptr);
  EXPECT_EQ(apply(second).error(), AppError::validation("aucune boutique ouverte"));
}

// With nothing to send the report stays at its default values, yet the action still gets a journal
// row.
TEST_F(ApplyTest, EmptyPlanIsJournalledAsDone) {
  const auto applied = apply(preview({}));
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->report, tavo_engine::RunReport{});
  EXPECT_EQ(action(applied->action_id).status, "done");
  EXPECT_TRUE(lines(applied->action_id).empty());
  EXPECT_EQ(shop_->call_count(FakeConnector::Op::Bulk), 0u);
}

// Both plans are refused before any journal row or request exists. The first has an unknown kind
// and no entity, and the second mixes a category field into a product plan. The busy flag must be
// down again after such a refusal.
TEST_F(ApplyTest, APlanOutsideItsObjectIsRefusedBeforeTheJournal) {
  Pending unnamed;
  unnamed.id = 7;
  unnamed.kind = "mystère";
  unnamed.changes = price_changes(2);
  session_->pending_plan.store(std::move(unnamed));
  EXPECT_EQ(apply(7).error(), AppError::validation("type de plan inconnu : mystère"));

  Pending mixed;
  mixed.id = 8;
  mixed.kind = "price";
  mixed.entity = tavo_engine::Entity::Product;
  mixed.changes = {{1, "price", "10", "11"}, {5, "categoryName", "Salon", "Cuisine"}};
  session_->pending_plan.store(std::move(mixed));
  EXPECT_EQ(apply(8).error(), AppError::validation("champ categoryName hors de l'entité product"));

  EXPECT_TRUE(journal_->with([](journal::Journal& j) { return j.list("p1", 10); })->empty());
  EXPECT_EQ(shop_->call_count(FakeConnector::Op::Bulk), 0u);
  EXPECT_FALSE(session_->busy.load());
  EXPECT_FALSE(session_->pending_plan.waiting_id());  // consumed, like a plan refused while busy
}

// Product 1 changes price twice, 10 to 11 and then 11 to 12. The merge keeps the first old value
// and the last new one, giving one line from 10 to 12 in the place of the first.
TEST_F(ApplyTest, RepeatedFieldIsMergedBeforeJournalling) {
  values_.hold(1, "price", "10");
  const auto applied =
      apply(preview({{1, "price", "10", "11"}, {2, "active", "true", "false"}, {1, "price", "11", "12"}}));
  ASSERT_TRUE(applied) << applied.error().debug();
  const auto journalled = lines(applied->action_id);
  ASSERT_EQ(journalled.size(), 2u);
  EXPECT_EQ(journalled[0].field, "price");
  EXPECT_EQ(journalled[0].old_value, "10");
  EXPECT_EQ(journalled[0].new_value, "12");
  EXPECT_EQ(journalled[0].status, "ok");
  // nlohmann::json keeps object keys sorted, so the dump reads expect, id, set whatever order the
  // request was built in.
  EXPECT_EQ(json::parse(shop_->calls(FakeConnector::Op::Bulk)[0].args)["rows"][0].dump(),
            R"({"expect":{"price":"10"},"id":1,"set":{"price":"12"}})");
  EXPECT_EQ(values_.value(1, "price"), "12");
}

TEST_F(ApplyTest, CancelDuringTheSecondBatchStopsBeforeTheThird) {
  // A cancel asked while nothing runs is forgotten by the next apply.
  ASSERT_TRUE(bulk_cancel(current_));
  int calls = 0;
  shop_->edit([&](FakeConnector::Handlers& h) {
    h.bulk = [&](const BulkRequest& r) {
      // The cancel arrives while batch two is being written. That batch is finished and counted,
      // and the request to stop takes effect before batch three: 1000 rows done, 500 not sent.
      if (++calls == 2) EXPECT_TRUE(bulk_cancel(current_));
      return values_.write(r);
    };
  });
  const auto applied = apply(preview(price_changes(1500)));
  ASSERT_TRUE(applied) << applied.error().debug();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(applied->report.stopped, "arrêt demandé");
  EXPECT_EQ(applied->report.not_sent, 500u);
  EXPECT_EQ(progress_events().size(), 2u);

  const auto row = action(applied->action_id);
  EXPECT_EQ(row.status, "stopped");
  EXPECT_EQ(row.message, "arrêt demandé");
  EXPECT_EQ(row.ok, 1000);
  const auto journalled = lines(applied->action_id);
  // Index 999 is the last line of the second batch and 1000 the first line that was never sent,
  // which stays pending.
  EXPECT_EQ(journalled[999].status, "ok");
  EXPECT_EQ(journalled[1000].status, "pending");
  EXPECT_EQ(journalled[1499].status, "pending");
  EXPECT_FALSE(session_->busy.load());
}

// Two promises fix the order of the threads: `entered` tells the test that the first apply is
// inside its request, and `release` lets that request finish. Three changes fit one batch, so the
// handler runs once, as it must, because setting a promise twice throws.
TEST_F(ApplyTest, SecondApplyWhileOneRunsIsRefused) {
  std::promise<void> entered;
  std::promise<void> release;
  // A shared_future can be copied into the handler's closure, which a plain future cannot.
  auto released = release.get_future().share();
  shop_->edit([&](FakeConnector::Handlers& h) {
    h.bulk = [&, released](const BulkRequest& r) {
      entered.set_value();
      released.wait();
      return values_.write(r);
    };
  });
  const auto first = preview(price_changes(3));
  // Starts out as an error, so a worker that never assigned it would fail the check below. The
  // test reads it only after join, which keeps the two threads from touching it at once.
  std::expected<ApplyResult, AppError> running = std::unexpected(AppError::server("pas fini"));
  std::thread worker([&] { running = apply(first); });
  entered.get_future().wait();

  const auto second = preview(price_changes(2));
  EXPECT_EQ(apply(second).error(), AppError::validation("une opération est déjà en cours"));
  EXPECT_FALSE(session_->pending_plan.waiting_id());  // the refused plan is consumed
  EXPECT_TRUE(session_->busy.load());                 // and the running apply keeps its flag

  // Must come before join: the worker is blocked in the handler until this promise is set.
  release.set_value();
  worker.join();
  ASSERT_TRUE(running) << running.error().debug();
  EXPECT_EQ(running->report.ok, 3u);
  EXPECT_FALSE(session_->busy.load());
}

// A lost connection does not make the apply itself fail. It returns a report whose `stopped` text
// carries the cause, the lines stay pending, and a full synchronisation is requested.
TEST_F(ApplyTest, UnreachableShopEndsTheActionStoppedAndAsksForAFullSync) {
  shop_->fail_next(FakeConnector::Op::Bulk, AppError::network("connexion refusée"));
  const auto applied = apply(preview(price_changes(3)));
  ASSERT_TRUE(applied) << applied.error().debug();
  EXPECT_EQ(applied->report.stopped, "Boutique injoignable : connexion refusée");
  EXPECT_EQ(applied->report.not_sent, 3u);
  const auto row = action(applied->action_id);
  EXPECT_EQ(row.status, "stopped");
  EXPECT_EQ(row.message, "Boutique injoignable : connexion refusée");
  for (const auto& line : lines(applied->action_id)) EXPECT_EQ(line.status, "pending");
  EXPECT_TRUE(session_->needs_full_sync.load());
  EXPECT_FALSE(session_->busy.load());
  // The cache file says so too: a process that ends now leaves the next
  // opening asking for a full synchronisation.
  const auto unsettled = [&] {
    // The outer value() unwraps the result of reading the store, and has_value() then tells
    // whether the key is present at all.
    return session_->catalog_store->with(
        [](tavo_store::Store& s) { return s.state(tavo_store::kUnsettledKey).value().has_value(); });
  };
  EXPECT_TRUE(unsettled());

  // A refused body reached the shop and changed nothing there.
  session_->needs_full_sync = false;
  // The session flag was lowered by hand just before, so the check after this apply sees only what
  // a refusal does.
  shop_->fail_next(FakeConnector::Op::Bulk, AppError::validation("lot trop grand"));
  const auto refused = apply(preview(price_changes(3)));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->report.stopped, "Données invalides : lot trop grand");
  EXPECT_FALSE(session_->needs_full_sync.load());
  EXPECT_FALSE(unsettled());
}

// From the first request to the last write-back the cache may trail the
// journal: the cache file is marked for that span, so a process killed in it
// opens the cache asking for a full synchronisation.
TEST_F(ApplyTest, TheCacheIsMarkedWhileItMayTrailTheJournal) {
  // Filled in from inside the handler, the one point where a request is certainly under way. It
  // starts as false, so a handler that never ran would fail the test as well.
  bool marked_while_sending = false;
  shop_->edit([&](FakeConnector::Handlers& h) {
    h.bulk = [&](const BulkRequest& r) {
      marked_while_sending = session_->catalog_store->with(
          [](tavo_store::Store& s) { return s.state(tavo_store::kUnsettledKey).value().has_value(); });
      return values_.write(r);
    };
  });
  const auto applied = apply(preview(price_changes(3)));
  ASSERT_TRUE(applied) << applied.error().debug();
  EXPECT_TRUE(marked_while_sending);
  EXPECT_FALSE(session_->catalog_store->with(
      [](tavo_store::Store& s) { return s.state(tavo_store::kUnsettledKey).value().has_value(); }));
}

TEST_F(ApplyTest, ConflictIsRecheckedByARetryAndOverwrittenByAForcedOne) {
  values_.hold(1, "price", "12");  // changed on the shop since the preview read 10
  values_.hold(2, "price", "10");
  // Product 1 expects 10 but the shop holds 12, so its row is refused. Product 2 still matches and
  // is written, which shows that a conflict stays limited to its own row.
  const auto applied = apply(preview({{1, "price", "10", "11"}, {2, "price", "10", "11"}}));
  ASSERT_TRUE(applied) << applied.error().debug();
  // The raw string needs its own delimiter, because the message ends in a parenthesis followed by
  // a quote, which would close a plain one.
  EXPECT_EQ(tavo_base::json::write(applied->report.problems),
            R"x([{"id":1,"status":"conflict","message":"modifié entre-temps (actuel : 12)","current":"12"}])x");
  EXPECT_EQ(action(applied->action_id).conflicts, 1);
  EXPECT_EQ(lines(applied->action_id)[0].message, "modifié entre-temps (actuel : 12)");

  // The kind "retry" alone overwrites nothing: the change still expects 10, so it meets the same
  // conflict and the shop keeps 12.
  const auto again = apply(preview({{1, "price", "10", "11"}}, "retry"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->report.conflicts, 1u);
  EXPECT_EQ(values_.value(1, "price"), "12");

  // The last argument asks for a forced retry. Its request carries `force` and no `expect`, so the
  // shop has nothing to compare and 11 replaces 12.
  const auto forced = retry_preview(host_, current_, *journal_, applied->action_id, true);
  ASSERT_TRUE(forced) << forced.error().debug();
  const auto overwritten = apply(forced->plan_id);
  ASSERT_TRUE(overwritten) << overwritten.error().debug();
  EXPECT_EQ(overwritten->report.ok, 1u);
  EXPECT_EQ(values_.value(1, "price"), "11");
  EXPECT_EQ(json::parse(shop_->calls(FakeConnector::Op::Bulk).back().args)["rows"][0].dump(),
            R"({"force":true,"id":1,"set":{"price":"11"}})");
}

TEST_F(ApplyTest, UndoSwapsTheValuesBackOnce) {
  values_.hold(1, "price", "10");
  values_.hold(2, "active", true);
  const auto applied = apply(preview({{1, "price", "10", "11"}, {2, "active", "true", "false"}}));
  ASSERT_TRUE(applied);
  // Journal values are text, but "false" reaches the shop as a JSON boolean, while a price stays a
  // string. The held value must have the matching type or the row would conflict.
  EXPECT_EQ(values_.value(2, "active"), false);

  // The undo plan swaps old and new: product 1 now expects 11 and gets 10 back. Its journal row
  // points to the action it undoes, which is how a second undo is recognised and refused.
  const auto undo = undo_preview(host_, current_, *journal_, applied->action_id);
  ASSERT_TRUE(undo) << undo.error().debug();
  const auto undone = apply(undo->plan_id);
  ASSERT_TRUE(undone) << undone.error().debug();
  EXPECT_EQ(undone->report.ok, 2u);
  EXPECT_EQ(values_.value(1, "price"), "10");
  EXPECT_EQ(values_.value(2, "active"), true);
  EXPECT_EQ(action(undone->action_id).undo_of, applied->action_id);
  EXPECT_EQ(action(undone->action_id).kind, "undo");

  EXPECT_EQ(undo_preview(host_, current_, *journal_, applied->action_id).error(),
            AppError::validation("déjà annulée (action #" + std::to_string(undone->action_id) + ")"));
}

// ---------------------------------------------------------------------------
// Through the dispatcher, against the fake shop over loopback.

class ApplyShopTest : public testing::ShopBackendTest {
 protected:
  // The full synchronisation fills the cache from the fake shop before a test asks for its first
  // preview.
  void SetUp() override {
    start({.seed = "1200"});
    open_shop();
    const Reply synced = invoke("catalog_sync", {{"full", true}});
    ASSERT_TRUE(synced.ok) << synced.json;
  }

  // Returns the raw reply, so it also suits calls that are meant to fail. `ok` below is for calls
  // that must succeed: on failure it records the reply and returns null, on which a later `at`
  // throws.
  Reply invoke(const std::string& name, const json& args) { return testing::call(*backend_, name, args.dump()); }
  json ok(const std::string& name, const json& args) {
    const Reply reply = invoke(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }

  // Skips prices made only of zeros and dots, such as "0.000000", since ten percent of nothing is
  // no change and would lower the expected counts. It returns fewer ids than asked if the shop
  // runs out of priced products.
  std::vector<std::uint64_t> priced_ids(std::size_t count) {
    return shop().store().with([&](tavo_fakeshop::ShopData& d) {
      std::vector<std::uint64_t> out;
      for (const auto& [id, product] : d.products) {
        if (out.size() == count) break;
        // A free product stays free under a percentage.
        if (product.price.find_first_not_of("0.") != std::string::npos) out.push_back(id);
      }
      return out;
    });
  }
  // The reference points into the shop's data, so use it only inside the `with` callback.
  // `price_of` returns a copy for use outside.
  static std::string& shop_price(tavo_fakeshop::ShopData& d, std::uint64_t id) { return d.products.at(id).price; }
  std::string price_of(std::uint64_t id) {
    return shop().store().with([&](tavo_fakeshop::ShopData& d) { return shop_price(d, id); });
  }
};

TEST_F(ApplyShopTest, PreviewConflictForcedRetryAndUndo) {
  const auto ids = priced_ids(1001);
  const auto before = price_of(ids[1]);
  // The operation is given in its array form, with the tag first and the fields by position.
  const json preview = ok("price_preview", {{"ids", ids}, {"op", {"percent", "10", "ht", "cent"}}});
  ASSERT_EQ(preview.at("changed"), 1001);
  // Someone edits one product on the shop between the preview and the apply.
  shop().store().with([&](tavo_fakeshop::ShopData& d) { shop_price(d, ids[0]) = "77.000000"; });

  const json applied = ok("bulk_apply", {{"planId", preview.at("planId")}});
  const auto action_id = applied.at("actionId").get<std::int64_t>();
  EXPECT_EQ(applied.at("report").at("ok"), 1000);
  EXPECT_EQ(applied.at("report").at("problems").dump(),
            json::array({{{"id", ids[0]},
                          {"status", "conflict"},
                          {"message", "modifié entre-temps (actuel : 77.000000)"},
                          {"current", "77.000000"}}})
                .dump());
  std::vector<std::string> progress;
  for (const auto& [name, payload] : host_->events()) {
    if (name == "bulk-progress") progress.push_back(payload);
  }
  EXPECT_EQ(progress, (std::vector<std::string>{R"({"done":500,"total":1001,"batch":1,"batches":3})",
                                                R"({"done":1000,"total":1001,"batch":2,"batches":3})",
                                                R"({"done":1001,"total":1001,"batch":3,"batches":3})"}));
  const auto after = price_of(ids[1]);
  EXPECT_NE(after, before);
  EXPECT_EQ(invoke("bulk_apply", {{"planId", preview.at("planId")}}).json,
            R"({"kind":"Validation","detail":"aperçu périmé : relancez l'aperçu"})");

  // Only the one conflicting line of the first action is taken up again, not the 1000 that went
  // through.
  const json forced = ok("journal_retry_preview", {{"actionId", action_id}, {"force", true}});
  EXPECT_EQ(forced.at("lines"), 1);
  const json overwritten = ok("bulk_apply", {{"planId", forced.at("planId")}});
  EXPECT_EQ(overwritten.at("report").at("ok"), 1);
  EXPECT_NE(price_of(ids[0]), "77.000000");

  // The undo covers the lines that action really wrote, 1000 of 1001. The conflicting product was
  // changed by the forced retry, which is a separate action, so it is left alone here.
  const json undo = ok("undo_preview", {{"actionId", action_id}});
  EXPECT_EQ(undo.at("lines"), 1000);
  const json undone = ok("bulk_apply", {{"planId", undo.at("planId")}});
  EXPECT_EQ(undone.at("report").at("ok"), 1000);
  EXPECT_EQ(price_of(ids[1]), before);
  EXPECT_EQ(invoke("undo_preview", {{"actionId", action_id}}).json,
            "{\"kind\":\"Validation\",\"detail\":\"déjà annulée (action #" +
                std::to_string(undone.at("actionId").get<std::int64_t>()) + ")\"}");
}

TEST_F(ApplyShopTest, JournalReadsOfAnUnknownOrAnotherShopsActionAreEmpty) {
  const auto ids = priced_ids(2);
  const json preview = ok("price_preview", {{"ids", ids}, {"op", {"percent", "10", "ht", "cent"}}});
  const auto action_id = ok("bulk_apply", {{"planId", preview.at("planId")}}).at("actionId").get<std::int64_t>();
  EXPECT_EQ(ok("journal_detail", {{"actionId", action_id}, {"kind", "price"}}).size(), 2u);

  // The export starts with a UTF-8 byte order mark. The last hex escape ends where it should
  // because the letter after it is not a hex digit.
  const std::string header_only = "\xEF\xBB\xBFId;Produit;Champ;Avant;Après;Statut;Message\r\n";
  // Checks that the detail is an empty list and that the export still writes a file, holding just
  // the header. A failed ASSERT leaves only this lambda, and an unreadable file compares as empty
  // text, which does not match.
  auto expect_nothing_shown = [&](std::int64_t id) {
    EXPECT_EQ(invoke("journal_detail", {{"actionId", id}, {"kind", "price"}}).json, "[]");
    const json path = ok("journal_export", {{"actionId", id}, {"kind", "price"}});
    ASSERT_TRUE(path.is_string());
    EXPECT_EQ(tavo_base::read_file(path.get<std::string>()).value_or(""), header_only);
  };
  {
    SCOPED_TRACE("an action that does not exist");
    // The journal is new for this test and holds a single action, so an id 1000 higher belongs to
    // none.
    expect_nothing_shown(action_id + 1000);
  }
  {
    SCOPED_TRACE("the same action seen from another shop");
    // The local name hides the fixture's method of the same name, hence the explicit `this->`.
    tavo_fakeshop::FakeShop& shop = this->shop();
    const json input = {{"kind", "webservice"}, {"name", "Autre boutique"},
                        {"url", shop.url()},    {"secret", shop.webservice_key()},
                        {"station", ""},        {"devInsecureTls", true}};
    host_->manual_clock().advance(std::chrono::seconds(1));  // a new profile's id is its creation time
    const json other = ok("save_profile", {{"input", input}});
    ok("catalog_open", {{"profileId", other.at("id")}});
    // The action id is now a real one, but the open profile is not the one that made it. Both
    // profiles reach the same fake shop, so it is the profile, not the address, that separates
    // their journals.
    expect_nothing_shown(action_id);
    EXPECT_EQ(invoke("journal_list", json::object()).json, "[]");
  }
}

}  // namespace
}  // namespace tavo_app_lib::bulk
