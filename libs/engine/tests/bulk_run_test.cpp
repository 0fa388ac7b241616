/*
 * Drives bulk plans through run_bulk_as against a fake shop and a real store in a temporary
 * directory, and checks how changes become rows, batches, outcomes and cache updates. A test
 * installs the shop's answer, sets the station, entity or cancel flag it needs, then calls run(),
 * whose callbacks append to the fixture's outcome and progress lists. Those lists and the fake's
 * call log keep growing within a test, so loops clear what they count. The plan-building functions
 * are also tested alone, without shop or store.
 */
#include "tavo_engine/bulk_run.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavo_base/json.hpp"
#include "tavo_connector/testing/fake_connector.hpp"
#include "tavo_store/testing/catalog_fixture.hpp"

namespace tavo_engine {
namespace {

using nlohmann::json;
using tavo_connector::BulkRequest;
using tavo_connector::BulkResponse;
using tavo_connector::RowResult;
using tavo_connector::RowStatus;
using tavo_connector::ShopResult;
using tavo_connector::testing::FakeConnector;
using tavo_core::AppError;
using tavo_store::testing::product;

// Ids run from 1 in plan order, so the change at index i has id i + 1. Tests lean on this to tell
// which line an outcome belongs to, and one change per product makes row counts and line counts
// equal.
std::vector<Change> price_changes(std::uint64_t count) {
  std::vector<Change> changes;
  for (std::uint64_t id = 1; id <= count; ++id) changes.push_back({id, "price", "10", "11"});
  return changes;
}

// Every row applied; the shop answers each row's own id.
ShopResult<BulkResponse> all_ok(const BulkRequest& request) {
  // One result per row, in row order: the run compares the number of answers with the batch and
  // each answer's id with the row at the same position.
  BulkResponse response;
  for (const auto& row : request.rows) response.results.push_back(RowResult{row.id, RowStatus::Ok, {}, {}});
  return response;
}

// A new fixture is built for each test, so the store, the call log and the recorded callbacks
// start empty, and nothing leaks from one test into the next.
class BulkRunTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so run() never dereferences
  // a null store_.
  void SetUp() override {
    auto opened = tavo_store::Store::open(dir_ / "shop.db");
    ASSERT_TRUE(opened) << opened.error().debug();
    store_ = std::make_unique<tavo_base::Guarded<tavo_store::Store>>(std::move(opened->store));
  }

  // Station, entity and cancel flag are read from the fixture, so they must be set before the
  // call; the flag may also be raised by the shop's handler while the run is going on. Each
  // outcome callback becomes one inner vector of outcomes_, which keeps the batch boundaries
  // visible.
  RunReport run(const std::vector<Change>& changes, bool force = false) {
    return run_bulk_as(
        shop_, *store_, station_, entity_, changes,
        [&](std::vector<ChangeOutcome> batch) { outcomes_.push_back(std::move(batch)); },
        [&](BulkProgress progress) { progress_.push_back(progress); }, cancel_, force);
  }

  // Replaces the bulk handler, so a loop can install a new one on each pass. Handlers often
  // capture locals by reference, so these must outlive the run() that follows.
  void answer(std::function<ShopResult<BulkResponse>(const BulkRequest&)> handler) {
    shop_.edit([&](FakeConnector::Handlers& h) { h.bulk = std::move(handler); });
  }

  // Parsing the recorded text and dumping it again sorts object keys, which is why the expected
  // rows below list "expect", "id", "set" alphabetically whatever order the request was written
  // in.
  std::vector<json> bodies() const {
    std::vector<json> out;
    for (const auto& call : shop_.calls(FakeConnector::Op::Bulk)) out.push_back(json::parse(call.args));
    return out;
  }

  // Counts journal lines, not rows: a row that carries two fields adds two here but one to the
  // report's ok.
  std::size_t recorded() const {
    std::size_t n = 0;
    for (const auto& batch : outcomes_) n += batch.size();
    return n;
  }

  // Declared before store_ and therefore destroyed after it: the store is gone before the
  // directory object that holds its file.
  tavo_base::testing::TempDir dir_;
  std::unique_ptr<tavo_base::Guarded<tavo_store::Store>> store_;
  FakeConnector shop_;
  // A reset station leaves the "station" key out of the request body instead of sending null.
  std::optional<std::string> station_ = "Poste 1";
  Entity entity_ = Entity::Product;
  std::atomic<bool> cancel_{false};
  std::vector<std::vector<ChangeOutcome>> outcomes_;
  std::vector<BulkProgress> progress_;
};

// No handler is installed: an empty plan must end before the shop is called, and neither callback
// may fire, not even with an empty batch or a 0 of 0 progress.
TEST_F(BulkRunTest, EmptyPlanSendsNothing) {
  const RunReport report = run({});
  EXPECT_EQ(shop_.call_count(FakeConnector::Op::Bulk), 0u);
  EXPECT_TRUE(outcomes_.empty());
  EXPECT_TRUE(progress_.empty());
  // Comparing the whole text also pins the key names and their order, and shows that answer_lost
  // is not part of the written report.
  EXPECT_EQ(tavo_base::json::write(report),
            R"({"ok":0,"conflicts":0,"errors":0,"notSent":0,"stopped":null,"problems":[]})");
}

// 1001 rows give two full batches and a last one of a single row (500 + 500 + 1), so the remainder
// is covered as well as the limit.
TEST_F(BulkRunTest, PriceChangesGoOutInBatchesOf500WithTheirExpectedValues) {
  answer(all_ok);
  const RunReport report = run(price_changes(1001));

  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["rows"].size(), 500u);
  EXPECT_EQ(sent[1]["rows"].size(), 500u);
  EXPECT_EQ(sent[2]["rows"].size(), 1u);
  EXPECT_EQ(sent[0]["entity"], "product");
  EXPECT_EQ(sent[0]["station"], "Poste 1");
  // The change's old value becomes "expect" and its new one "set"; prices stay decimal strings and
  // do not turn into JSON numbers.
  EXPECT_EQ(sent[0]["rows"][0].dump(), R"({"expect":{"price":"10"},"id":1,"set":{"price":"11"}})");
  EXPECT_EQ(sent[2]["rows"][0]["id"], 1001);

  // The members are done, total, batch and batches: done adds up over the batches, and the batch
  // number starts at 1.
  EXPECT_EQ(progress_, (std::vector<BulkProgress>{{500, 1001, 1, 3}, {1000, 1001, 2, 3}, {1001, 1001, 3, 3}}));
  EXPECT_EQ(tavo_base::json::write(progress_[0]), R"({"done":500,"total":1001,"batch":1,"batches":3})");
  EXPECT_EQ(report.ok, 1001u);
  EXPECT_EQ(report.not_sent, 0u);
  EXPECT_FALSE(report.stopped);
  ASSERT_EQ(outcomes_.size(), 3u);
  EXPECT_EQ(outcomes_[2], (std::vector<ChangeOutcome>{{1001, "ok", std::nullopt, 1000}}));
}

// Two specific prices of one product are two objects of the shop: each goes
// as its own row and its outcome reaches its own journal line, while the
// product's plain fields still share one row.
TEST_F(BulkRunTest, ValuesNamingTheirOwnObjectAreRowsOfTheirOwn) {
  answer(all_ok);
  // The lines are deliberately out of order: product 2 comes fourth, and the price and active of
  // product 4 are separated by another specific price.
  const RunReport report = run({{4, "specificPrice", "", R"({"clientKey":"a","groupId":0})"},
                                {4, "price", "1", "2"},
                                {4, "specificPrice", "", R"({"clientKey":"b","groupId":3})"},
                                {2, "specificPrice", "", R"({"clientKey":"c"})"},
                                {4, "active", "false", "true"}});
  ASSERT_EQ(bodies().size(), 1u);
  // Rows are sorted by product id, then by where each row first appears in the plan: the shared
  // row opened by price at index 1 sits between the specific prices of index 0 and 2, and active
  // from index 4 joins it. The specific prices carry no "expect".
  EXPECT_EQ(bodies()[0]["rows"].dump(),
            R"([{"id":2,"set":{"specificPrice":{"clientKey":"c"}}},)"
            R"({"id":4,"set":{"specificPrice":{"clientKey":"a","groupId":0}}},)"
            R"({"expect":{"active":false,"price":"1"},"id":4,"set":{"active":true,"price":"2"}},)"
            R"({"id":4,"set":{"specificPrice":{"clientKey":"b","groupId":3}}}])");
  // Four rows are counted although five lines were planned, since price and active travel
  // together.
  EXPECT_EQ(report.ok, 4u);
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0], (std::vector<ChangeOutcome>{{2, "ok", std::nullopt, 3},
                                                      {4, "ok", std::nullopt, 0},
                                                      {4, "ok", std::nullopt, 1},
                                                      {4, "ok", std::nullopt, 4},
                                                      {4, "ok", std::nullopt, 2}}));
}

TEST_F(BulkRunTest, FieldsOfOneObjectShareOneRowSentInKeyOrder) {
  answer(all_ok);
  station_.reset();
  // Product 9's price is changed twice, 10 to 12 then 12 to 13. One row can hold one price, and
  // the later change wins with its own old value: "expect" says 12 and "set" says 13.
  const RunReport report = run({{9, "price", "10", "12"},
                                {3, "active", "true", "false"},
                                {9, "reference", "", "R-9"},
                                {9, "manufacturer", "", "4"},
                                {9, "price", "12", "13"}});
  ASSERT_EQ(bodies().size(), 1u);
  const json body = bodies()[0];
  EXPECT_FALSE(body.contains("station"));
  // An empty old value is treated by field: reference expects "", while manufacturer has no
  // "expect" entry at all. The manufacturer's text "4" is sent as a number.
  EXPECT_EQ(
      body["rows"].dump(),
      R"([{"expect":{"active":true},"id":3,"set":{"active":false}},)"
      R"({"expect":{"price":"12","reference":""},"id":9,"set":{"manufacturer":4,"price":"13","reference":"R-9"}}])");
  EXPECT_EQ(report.ok, 2u);
  // Progress counts rows, so five changes on two products read as 2 of 2.
  EXPECT_EQ(progress_, (std::vector<BulkProgress>{{2, 2, 1, 1}}));
}

// Pairs a plan with what its first row should look like once written, so that a new field rule can
// be covered by adding one line to the table.
struct PlanCase {
  struct Plan {
    Entity entity;
    std::vector<Change> changes;
    bool force = false;
  } plan;
  struct Sent {
    const char* entity;
    std::size_t batch_size;
    const char* first_row;  // compact JSON of rows[0]
  } sent;
};

// Batch size depends on entity and content. In these cases 500 is the usual size; orders,
// customers, quantities and product creations go by 50, and images by 5. A creation drops to 5 as
// soon as it has an "images" key, even with an empty list, while a group creation stays at 500.
TEST(PrepareBulkTest, EntityBatchSizeAndExpectations) {
  // Values take the type their field needs: "5" becomes the number 5 for stateQuiet, whose
  // expectation goes under "state", and an emptied manufacturer becomes null. Force replaces
  // "expect" with "force":true. Creations are sent with id 0, whatever id the plan gave them.
  const PlanCase cases[] = {
      {{Entity::Order, {{4, "stateQuiet", "3", "5"}}},
       {"order", 50, R"({"expect":{"state":3},"id":4,"set":{"stateQuiet":5}})"}},
      {{Entity::Product, {{4, "price", "1", "2"}}, true},
       {"product", 500, R"({"force":true,"id":4,"set":{"price":"2"}})"}},
      {{Entity::Customer, {{4, "newsletter", "false", "true"}}},
       {"customer", 50, R"({"expect":{"newsletter":false},"id":4,"set":{"newsletter":true}})"}},
      {{Entity::Group, {{4, "groupName", "A", "B"}}},
       {"group", 500, R"({"expect":{"groupName":"A"},"id":4,"set":{"groupName":"B"}})"}},
      {{Entity::CartRule, {{4, "cartRuleDelete", "", "1"}}},
       {"cart_rule", 500, R"({"expect":{"cartRuleDelete":""},"id":4,"set":{"cartRuleDelete":"1"}})"}},
      {{Entity::Category, {{4, "categoryImage", "old", "{\"url\":\"u\"}"}}},
       {"category", 500, R"({"id":4,"set":{"categoryImage":{"url":"u"}}})"}},
      {{Entity::Product, {{4, "images", "", "[{\"url\":\"u\"}]"}}},
       {"product", 5, R"({"id":4,"set":{"images":{"create":[{"url":"u"}]}}})"}},
      {{Entity::Product, {{4, "create", "", "{\"clientKey\":\"k\",\"images\":[]}"}}},
       {"product", 5, R"({"id":0,"set":{"create":{"clientKey":"k","images":[]}}})"}},
      {{Entity::Product, {{4, "create", "", "{\"clientKey\":\"k\"}"}}},
       {"product", 50, R"({"id":0,"set":{"create":{"clientKey":"k"}}})"}},
      {{Entity::Group, {{4, "groupCreate", "", "{\"clientKey\":\"g\"}"}}},
       {"group", 500, R"({"id":0,"set":{"groupCreate":{"clientKey":"g"}}})"}},
      {{Entity::Product, {{4, "quantity", "1", "2"}}},
       {"product", 50, R"({"expect":{"quantity":"1"},"id":4,"set":{"quantity":"2"}})"}},
      {{Entity::Product, {{4, "manufacturer", "2", ""}}},
       {"product", 500, R"({"expect":{"manufacturer":2},"id":4,"set":{"manufacturer":null}})"}},
      {{Entity::Product, {{4, "visibility", "both", "none"}, {4, "onSale", "false", "true"}}},
       {"product", 500,
        R"({"expect":{"onSale":false,"visibility":"both"},"id":4,"set":{"onSale":true,"visibility":"none"}})"}},
  };
  for (const PlanCase& c : cases) {
    const auto prepared = prepare_bulk(c.plan.entity, c.plan.changes, c.plan.force);
    SCOPED_TRACE(c.sent.first_row);
    ASSERT_TRUE(prepared) << prepared.error().debug();
    const BulkPlan& plan = *prepared;
    EXPECT_EQ(plan.entity, c.sent.entity);
    EXPECT_EQ(plan.batch_size, c.sent.batch_size);
    ASSERT_FALSE(plan.rows.empty());
    // The key keeps the plan's id, 4 in these cases, even where the row itself is sent with id 0;
    // that is how an answer about a creation finds its way back to its change.
    EXPECT_EQ(plan.rows[0].key, c.plan.changes[0].product_id);
    // The row is written through a real request and parsed back, so the table checks the JSON that
    // the shop receives, not the in-memory row.
    BulkRequest request{plan.entity, {plan.rows[0].row}, std::nullopt};
    EXPECT_EQ(json::parse(tavo_base::json::write(request))["rows"][0].dump(), c.sent.first_row);
  }
}

// A plan carries its entity; a field outside the table, or of another
// entity, is refused rather than sent as a guess.
TEST(PrepareBulkTest, FieldsOutsideThePlansEntityAreRefused) {
  // One field of each entity, so the same list is wrong for both: as a category plan it fails on
  // price, as a product plan on categoryName.
  const std::vector<Change> mixed = {{4, "price", "1", "2"}, {8, "categoryName", "A", "B"}};
  EXPECT_EQ(prepare_bulk(Entity::Category, mixed, false).error(),
            AppError::validation("champ price hors de l'entité category"));
  EXPECT_EQ(check_plan(Entity::Product, mixed).error(),
            AppError::validation("champ categoryName hors de l'entité product"));
  // A valid change comes first to show that it does not save the plan, and "Active" differs from
  // the known "active" by its capital alone: names are matched exactly.
  const std::vector<Change> unknown = {{4, "price", "1", "2"}, {4, "Active", "false", "true"}};
  EXPECT_EQ(prepare_bulk(Entity::Product, unknown, false).error(), AppError::validation("champ inconnu : Active"));
  // With no change there is no field to refuse, so an empty plan passes for an entity.
  EXPECT_TRUE(check_plan(Entity::Order, {}));
}

TEST_F(BulkRunTest, ARefusedPlanSendsNothing) {
  answer(all_ok);
  std::vector<Change> changes = price_changes(3);
  // The bad field is put on product 2, which already has a price change, at the very end of the
  // plan: the valid rows before it must not leave either.
  changes.push_back({2, "colour", "", "rouge"});
  const RunReport report = run(changes);
  EXPECT_EQ(shop_.call_count(FakeConnector::Op::Bulk), 0u);
  EXPECT_TRUE(outcomes_.empty());
  // Four changes touch three products, and the refused plan counts 3: objects are counted here,
  // not lines.
  EXPECT_EQ(report.not_sent, 3u);
  EXPECT_EQ(report.stopped, "Données invalides : champ inconnu : colour");
}

// 1500 rows make three batches. The flag is raised during the second, whose answer is still taken
// and recorded; the run stops before the third, which gives 1000 done and 500 not sent.
TEST_F(BulkRunTest, CancelBetweenBatchesLeavesTheRestUnsent) {
  int calls = 0;
  answer([&](const BulkRequest& request) {
    if (++calls == 2) cancel_ = true;  // asked while batch 2 is in flight
    return all_ok(request);
  });
  const RunReport report = run(price_changes(1500));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(report.stopped, "arrêt demandé");
  EXPECT_EQ(report.not_sent, 500u);
  EXPECT_EQ(report.ok, 1000u);
  EXPECT_EQ(recorded(), 1000u);
  EXPECT_EQ(progress_.size(), 2u);
  // Both requests that left were answered, so stopping on demand leaves no doubt about what the
  // shop applied.
  EXPECT_FALSE(report.answer_lost);
}

TEST_F(BulkRunTest, FailedRequestStopsTheRunAndCountsTheRestAsNotSent) {
  struct Failure {
    AppError error;
    bool lost;
  };
  // The two failures stop the run alike but differ in what is known: after a network error the
  // shop may have applied the batch, so the answer is lost, while a validation error means that
  // the batch was turned down.
  for (const Failure& failure :
       {Failure{AppError::network("délai dépassé"), true}, Failure{AppError::validation("lot trop grand"), false}}) {
    // The fixture lives through both passes; without clearing, recorded() would read 1000 on the
    // second one.
    outcomes_.clear();
    progress_.clear();
    int calls = 0;
    answer([&](const BulkRequest& request) -> ShopResult<BulkResponse> {
      if (++calls == 2) return std::unexpected(failure.error);
      return all_ok(request);
    });
    const RunReport report = run(price_changes(1200));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(report.stopped, failure.error.display());
    // 1200 rows make batches of 500, 500 and 200. The failed second batch counts as not sent along
    // with the third: 500 + 200 = 700.
    EXPECT_EQ(report.not_sent, 700u);
    EXPECT_EQ(report.ok, 500u);
    EXPECT_EQ(recorded(), 500u);
    EXPECT_EQ(report.answer_lost, failure.lost);
  }
}

TEST_F(BulkRunTest, ConflictsAndErrorsBecomeProblemLines) {
  answer([](const BulkRequest&) -> ShopResult<BulkResponse> {
    BulkResponse response;
    tavo_connector::FieldValues current;
    current.emplace("active", json(true));
    current.emplace("price", json("12.00"));
    // Answers are matched to rows 1 to 7 by position, so the fifth, naming 99, is held against row
    // 5 and turns into an error there. Row 1 has active already at true but price at 12.00 instead
    // of 11: one field that differs is enough to keep the conflict.
    response.results = {
        RowResult{1, RowStatus::Conflict, std::nullopt, current},       // current of "active"
        RowResult{2, RowStatus::Conflict, std::nullopt, std::nullopt},  // no current: "?"
        RowResult{3, RowStatus::Conflict, "stock verrouillé", current},
        RowResult{4, RowStatus::Error, "produit introuvable", std::nullopt},
        RowResult{99, RowStatus::Ok, std::nullopt, std::nullopt},  // another object than the row
        RowResult{6, RowStatus::Ok, std::nullopt, std::nullopt},
        // The shop already holds the value the row sets: done, not a conflict.
        RowResult{7, RowStatus::Conflict, std::nullopt, tavo_connector::FieldValues{{"price", json("11.000000")}}},
    };
    return response;
  });
  // Eight changes for seven rows. Product 1's fields are planned price first but read in key
  // order, so its conflict shows the current value of active.
  std::vector<Change> changes = {{1, "price", "10", "11"}, {1, "active", "false", "true"}};
  for (std::uint64_t id = 2; id <= 7; ++id) changes.push_back({id, "price", "10", "11"});
  const RunReport report = run(changes);

  // Rows 6 and 7 are done, the latter because 11.000000 equals the planned 11 as a number; rows 1,
  // 2 and 3 conflict; rows 4 and 5 are errors.
  EXPECT_EQ(report.ok, 2u);
  EXPECT_EQ(report.conflicts, 3u);
  EXPECT_EQ(report.errors, 2u);
  EXPECT_EQ(report.not_sent, 0u);
  // A message from the shop replaces the default wording, as for row 3, while "current" is still
  // filled in. The x delimiter is needed because the messages contain a parenthesis followed by a
  // quote, which would end a plain raw string.
  EXPECT_EQ(tavo_base::json::write(report.problems),
            R"x([{"id":1,"status":"conflict","message":"modifié entre-temps (actuel : true)","current":"true"},)x"
            R"x({"id":2,"status":"conflict","message":"modifié entre-temps (actuel : ?)","current":null},)x"
            R"x({"id":3,"status":"conflict","message":"stock verrouillé","current":"12.00"},)x"
            R"x({"id":4,"status":"error","message":"produit introuvable","current":null},)x"
            R"x({"id":5,"status":"error","message":"réponse incohérente du module","current":null}])x");
  ASSERT_EQ(outcomes_.size(), 1u);
  // One outcome per journal line: product 1's two fields share its row's.
  ASSERT_EQ(outcomes_[0].size(), 8u);
  // Both lines of product 1 get the row's full status and message, including the line for active,
  // whose value the shop already holds.
  EXPECT_EQ(outcomes_[0][0], (ChangeOutcome{1, "conflict", "modifié entre-temps (actuel : true)", 0}));
  EXPECT_EQ(outcomes_[0][1], (ChangeOutcome{1, "conflict", "modifié entre-temps (actuel : true)", 1}));
  // The outcome names the planned product 5, not the 99 that the shop answered.
  EXPECT_EQ(outcomes_[0][5], (ChangeOutcome{5, "error", "réponse incohérente du module", 5}));
  EXPECT_EQ(outcomes_[0][6], (ChangeOutcome{6, "ok", std::nullopt, 6}));
  EXPECT_EQ(outcomes_[0][7], (ChangeOutcome{7, "ok", std::nullopt, 7}));
}

// A retry after a lost answer meets the shop holding what the row sets:
// only what the row changes counts, a creation is held when the shop holds
// an object of its client key (every key of a list), and the undo of a
// creation when the shop holds nothing under its key.
TEST_F(BulkRunTest, AConflictTheShopAlreadyHoldsIsDone) {
  // The value texts are JSON and parsed before use, so a current of "null" is a field present with
  // a null value, which differs from a conflict that carries no values.
  struct Case {
    const char* field;
    const char* planned;
    const char* current;  // the shop's current value of the field
    const char* status;
    const char* old = "";  // the creation an undo (planned "") takes back
  };
  // Texts compare entry by entry: extra names or an extra entry "2" in the shop do not matter, a
  // missing planned entry does. A creation needs the same client key, and fields the shop leaves
  // out, such as reduction, are not held against it, but a differing name is. An "update" is
  // judged by its new values: from "b" is done, from "a" is not.
  const Case cases[] = {
      {"texts", R"({"1":{"metaTitle":"B"}})",
       R"({"1":{"name":"N","metaTitle":"B","linkRewrite":"n"},"2":{"name":"N","metaTitle":"A"}})", "ok"},
      {"texts", R"({"1":{"metaTitle":"B"}})", R"({"1":{"name":"N","metaTitle":"C"}})", "conflict"},
      {"texts", R"({"2":{"metaTitle":"B"}})", R"({"1":{"metaTitle":"B"}})", "conflict"},
      {"specificPrice", R"({"clientKey":"k","reduction":"0.1"})", R"({"clientKey":"k","id":9})", "ok"},
      {"specificPrice", R"({"clientKey":"k","reduction":"0.1"})", R"({"clientKey":"j","id":9})", "conflict"},
      {"specificPrice", R"({"clientKey":"k","reduction":"0.1"})", R"({"id":9})", "conflict"},
      // A key reused by another creation: what the shop tells of it differs.
      {"create", R"({"clientKey":"k","name":"A"})", R"({"clientKey":"k","id":3,"name":"A"})", "ok"},
      {"create", R"({"clientKey":"k","name":"A"})", R"({"clientKey":"k","id":3,"name":"B"})", "conflict"},
      {"specificPrice", R"({"clientKey":"k","expect":{"from":"a","to":""},"update":{"from":"b","to":""}})",
       R"({"from":"b","to":""})", "ok"},
      {"specificPrice", R"({"clientKey":"k","expect":{"from":"a","to":""},"update":{"from":"b","to":""}})",
       R"({"from":"a","to":""})", "conflict"},
      {"combinations", R"([{"clientKey":"d1-0","quantity":0},{"clientKey":"d1-1","quantity":0}])",
       R"({"create":[{"clientKey":"d1-0","ids":[31]},{"clientKey":"d1-1","ids":[32]}]})", "ok"},
      {"combinations", R"([{"clientKey":"d1-0","quantity":0},{"clientKey":"d1-1","quantity":0}])",
       R"({"create":[{"clientKey":"d1-0","ids":[31]}]})", "conflict"},
      {"images", R"([{"clientKey":"k1-4","fromProduct":1}])", R"({"create":[{"clientKey":"k1-4","ids":[8,9]}]})", "ok"},
      {"images", R"([{"clientKey":"k1-4","fromProduct":1}])", R"({"create":[{"ids":[8,9]}]})", "conflict"},
      // Undoing a creation the shop no longer holds: nothing is left to delete.
      {"specificPrice", "", "null", "ok", R"({"clientKey":"k","reduction":"0.1"})"},
      {"create", "", "null", "ok", R"({"clientKey":"k","name":"A"})"},
      {"specificPrice", "", R"({"clientKey":"k","id":9})", "conflict", R"({"clientKey":"k","reduction":"0.1"})"},
      // An undo without the creation's key names nothing; a creation is
      // never held by an empty answer.
      {"specificPrice", "", "null", "conflict", "{}"},
      {"specificPrice", R"({"clientKey":"k","reduction":"0.1"})", "null", "conflict"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.planned) + " against " + c.current);
    outcomes_.clear();
    // The shop answers a conflict in each case, so an "ok" outcome can come from nothing but the
    // comparison of the planned and current values.
    answer([&](const BulkRequest& request) -> ShopResult<BulkResponse> {
      BulkResponse response;
      response.results.push_back(RowResult{request.rows[0].id, RowStatus::Conflict, std::nullopt,
                                           tavo_connector::FieldValues{{c.field, json::parse(c.current)}}});
      return response;
    });
    // The old value matters for undos: an empty planned value says what to do, but the client key
    // to look for is in the creation held by c.old.
    run({{4, c.field, c.old, c.planned}});
    ASSERT_EQ(outcomes_.size(), 1u);
    ASSERT_EQ(outcomes_[0].size(), 1u);
    EXPECT_EQ(outcomes_[0][0].status, c.status);
  }
}

TEST_F(BulkRunTest, AnswersOfAnotherLengthThanTheBatchStopTheRun) {
  // One answer too few, then one too many: either way answers can no longer be paired with rows by
  // position, so none of them is used, not even those whose ids match.
  for (const int extra : {-1, 1}) {
    SCOPED_TRACE(extra);
    outcomes_.clear();
    answer([&](const BulkRequest& request) -> ShopResult<BulkResponse> {
      auto response = all_ok(request);
      if (extra < 0) response->results.pop_back();
      if (extra > 0) response->results.push_back(RowResult{99, RowStatus::Ok, {}, {}});
      return response;
    });
    const RunReport report = run(price_changes(700));
    EXPECT_EQ(report.stopped, AppError::server("réponse incohérente du module").display());
    EXPECT_EQ(report.ok, 0u);
    // The first 500 rows did leave, yet they count as not sent with the other 200, because no
    // outcome could be recorded for them; answer_lost tells the difference.
    EXPECT_EQ(report.not_sent, 700u);
    EXPECT_EQ(recorded(), 0u);  // every line stays pending
    EXPECT_TRUE(report.answer_lost);
    EXPECT_EQ(shop_.call_count(FakeConnector::Op::Bulk), 1u);  // nothing more is sent after it
    // The call log also survives the pass, and the count of 1 above would be 2 on the second one.
    shop_.clear_calls();
  }
}

TEST_F(BulkRunTest, ALostAnswerStopsTheRunWithItsBatchNumber) {
  int calls = 0;
  // Sets the handler directly, because the ShopResult that answer() takes has no room for the flag
  // saying that the answer was lost.
  shop_.edit([&](FakeConnector::Handlers& h) {
    h.bulk = [&](const BulkRequest& request) -> tavo_connector::BulkResult {
      if (++calls == 2) return std::unexpected(tavo_connector::BulkFailure(AppError::server("coupé"), true));
      return all_ok(request);
    };
  });
  const RunReport report = run(price_changes(1200));
  // The batch number counts from 1. The lost flag decides this wording: the error inside is a
  // plain server error, and its own text does not appear.
  EXPECT_EQ(report.stopped, "réponse de la boutique perdue pendant le lot 2 : relancez pour vérifier");
  EXPECT_EQ(report.ok, 500u);
  EXPECT_EQ(recorded(), 500u);
  EXPECT_TRUE(report.answer_lost);
}

// The store starts empty, so product 1 can come from the answer alone, and product 99 would show
// up if the extra row were let through. Dropping that row is silent: both changes still count as
// done.
TEST_F(BulkRunTest, RowsOfProductsOutsideTheBatchNeverReachTheCache) {
  answer([](const BulkRequest& request) -> ShopResult<BulkResponse> {
    auto response = all_ok(request);
    response->rows.push_back(product(1, "Lampe", "11.000000"));
    response->rows.push_back(product(99, "Intrus"));
    return response;
  });
  const RunReport report = run(price_changes(2));
  EXPECT_EQ(report.ok, 2u);
  // Both ids are asked for and one comes back, which proves that 99 is absent and not just
  // unqueried.
  const auto cached = store_->with([](tavo_store::Store& s) { return s.snapshots(std::vector<std::uint64_t>{1, 99}); });
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->size(), 1u);
  EXPECT_EQ((*cached)[0].id, 1u);
}

TEST_F(BulkRunTest, ShopRowsRefreshTheCacheAndAnUndoneCreationLeavesIt) {
  // Product 42 has to be in the cache beforehand, otherwise its absence at the end would prove
  // nothing.
  ASSERT_TRUE(store_->with(
      [](tavo_store::Store& s) { return s.apply_rows(std::vector{product(42, "Créé"), product(7, "Lampe")}); }));
  answer([](const BulkRequest& request) -> ShopResult<BulkResponse> {
    BulkResponse response;
    response.results.push_back(RowResult{request.rows[0].id, RowStatus::Ok, {}, {}});  // 7
    // The row went out with id 0 and is answered with the product's real id. This is accepted for
    // a creation, whereas a differing id on an ordinary row is an error; it also tells the run
    // which cached product to drop.
    response.results.push_back(RowResult{42, RowStatus::Ok, {}, {}});                  // the creation, id 0
    response.rows.push_back(product(7, "Lampe", "25.000000"));
    return response;
  });
  // An old value with an empty new one is an undo. The plan knows the creation as 1'000'000, an id
  // of its own that the shop never sees.
  const RunReport report =
      run({{7, "price", "10", "25"}, {1'000'000, "create", R"({"clientKey":"dup-1","name":"Créé"})", ""}});
  EXPECT_EQ(report.ok, 2u);
  EXPECT_FALSE(report.stopped);
  // Undoing sends the client key and a delete mark; the creation's other fields, here its name,
  // are left out.
  EXPECT_EQ(json::parse(shop_.calls(FakeConnector::Op::Bulk)[0].args)["rows"][1].dump(),
            R"({"id":0,"set":{"create":{"clientKey":"dup-1","delete":true}}})");
  // The journal gets the plan's id back, not 42, so the outcome matches the line it came from.
  EXPECT_EQ(outcomes_[0][1], (ChangeOutcome{1'000'000, "ok", std::nullopt, 1}));

  const auto cached = store_->with([](tavo_store::Store& s) { return s.snapshots(std::vector<std::uint64_t>{7, 42}); });
  ASSERT_TRUE(cached);
  // Product 42 left the cache without a row saying so, and product 7 now has the price of the
  // returned row.
  ASSERT_EQ(cached->size(), 1u);
  EXPECT_EQ((*cached)[0].price, tavo_store::testing::dec("25"));
}

TEST_F(BulkRunTest, CategoryPlansRereadTheTree) {
  answer(all_ok);
  // The bulk answer carries no category rows, so the tree has to come from a separate call, made
  // once after the run.
  shop_.edit([](FakeConnector::Handlers& h) {
    h.categories = [] {
      return ShopResult<std::vector<tavo_connector::CategoryRow>>(std::vector{
          tavo_store::testing::category(2, 1, "Accueil", 1, 0), tavo_store::testing::category(5, 2, "Cuisine", 2, 0)});
    };
  });
  entity_ = Entity::Category;
  RunReport report = run({{5, "categoryName", "Salon", "Cuisine"}});
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(shop_.call_count(FakeConnector::Op::Categories), 1u);
  const auto tree = store_->with([](tavo_store::Store& s) { return s.category_tree({}); });
  ASSERT_TRUE(tree);
  // Two categories, as many as the handler returns: what was read again has been written to the
  // store.
  EXPECT_EQ(tree->size(), 2u);

  // A failed reread is reported, but never hides why the run stopped.
  shop_.fail_next(FakeConnector::Op::Categories, AppError::server("HTTP 500"));
  // The category change itself went through, so ok stays 1; "stopped" is used here to report the
  // stale tree and not an unsent row.
  report = run({{5, "categoryName", "Cuisine", "Salon"}});
  EXPECT_EQ(report.stopped, "arbre non relu : Erreur de la boutique : HTTP 500");
  EXPECT_EQ(report.ok, 1u);

  // Raised before the run starts, so the single row is never sent. A tree failure is armed as
  // well, and the cancellation must be the reason that is reported.
  cancel_ = true;
  shop_.fail_next(FakeConnector::Op::Categories, AppError::server("HTTP 500"));
  report = run({{5, "categoryName", "Cuisine", "Salon"}});
  EXPECT_EQ(report.stopped, "arrêt demandé");
  EXPECT_EQ(report.not_sent, 1u);
}

TEST_F(BulkRunTest, ConflictValuesOfKnownShapeRefreshTheCachedProduct) {
  // Gives the product known values, so that a refused field can be recognised by its unchanged
  // value.
  ASSERT_TRUE(store_->with([](tavo_store::Store& s) { return s.apply_rows(std::vector{product(1, "Un", "10")}); }));
  answer([](const BulkRequest& request) -> ShopResult<BulkResponse> {
    BulkResponse response;
    // Good and bad shapes are mixed in one answer: price is a number where a decimal string is
    // due, active a word instead of a boolean, wholesalePrice a string that is no decimal, and
    // "unknown" no field at all. Quantity and reference are well formed.
    tavo_connector::FieldValues current{{"price", json(12)},           {"quantity", json(7)},
                                        {"active", json("oui")},       {"reference", json("R-2")},
                                        {"wholesalePrice", json("x")}, {"unknown", json("?")}};
    response.results.push_back(RowResult{request.rows[0].id, RowStatus::Conflict, std::nullopt, current});
    return response;
  });
  const RunReport report = run({{1, "price", "10", "11"}});
  EXPECT_EQ(report.conflicts, 1u);
  // Badly shaped values are passed over one by one: they neither stop the run nor keep the good
  // ones from being stored.
  EXPECT_EQ(report.stopped, std::nullopt);
  const auto cached = store_->with([](tavo_store::Store& s) { return s.snapshots(std::vector<std::uint64_t>{1}); });
  ASSERT_TRUE(cached && cached->size() == 1);
  // Only values of the shape the module sends are taken.
  EXPECT_EQ((*cached)[0].price, tavo_store::testing::dec("10"));
  // The cached 4 comes from the fixture's product and survives "x", just as the price stays at 10
  // in spite of the number 12.
  EXPECT_EQ((*cached)[0].wholesale_price, tavo_store::testing::dec("4"));
  EXPECT_EQ((*cached)[0].quantity, 7);
  EXPECT_EQ((*cached)[0].reference, "R-2");
  EXPECT_TRUE((*cached)[0].active);
}

}  // namespace
}  // namespace tavo_engine
