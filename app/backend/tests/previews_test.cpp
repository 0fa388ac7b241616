/*
 * Checks the previews that plan a change of a field or of prices over a selection of products:
 * their labels, counts, displayed lines and the plan they leave waiting. The first tests call the
 * text functions directly. The later ones write product rows to a temporary store, put it in a
 * session that the test and the preview code share, run a preview, then fetch its plan from the
 * session's one pending slot by id. Plan ids are built from the clock and the number of changes,
 * so the clock is set by hand. The last test sends raw JSON through the dispatcher and compares
 * the error replies as text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "backend_test.hpp"
#include "bulk/previews.hpp"
#include "tavo_base/json.hpp"
#include "tavo_store/testing/catalog_fixture.hpp"

namespace tavo_app_lib::bulk {
namespace {

namespace json = tavo_base::json;
namespace fields = tavo_core::fields;
namespace price = tavo_core::price;
using tavo_store::journal::Change;
using tavo_store::testing::dec;
using tavo_store::testing::product;

// The second the manual clock shows in each fixture test unless the test sets another. Expected
// plan ids are computed from it.
constexpr std::uint64_t kNow = 1'700'000'000;

// Parses the JSON of a test case and throws on a mistake in it, so a typo shows up as a bad test
// value and not as a wrong preview.
template <class T>
T read(std::string_view text) {
  auto value = json::read_value<T>(text);
  if (!value) throw std::runtime_error("bad test value: " + value.error());
  return *value;
}

FieldOp field_op(std::string_view text) { return read<FieldOp>(text); }
price::PriceOp price_op(std::string_view text) { return read<price::PriceOp>(text); }

TEST(PreviewTexts, FieldLabelsAndParameters) {
  struct Case {
    const char* op;
    std::uint64_t changed;
    const char* label;
    const char* params;
  };
  // The label is for display and the parameters are a record in Rust's Debug notation. The value "
  // 2,5 " is trimmed in the label but keeps its spaces in the parameters. Quotes, backslashes and
  // control characters appear raw in the label and escaped in the parameters, while é is left
  // alone in both. An adjustment has its sign written out even for zero, giving "Stock +0".
  const Case cases[] = {
      {R"({"kind":"active","active":true})", 3, "Activer 3 produits", "Active { active: true }"},
      {R"({"kind":"active","active":false})", 1, "Désactiver 1 produits", "Active { active: false }"},
      {R"({"kind":"stock","mode":"set","value":10,"floorZero":true})", 2, "Stock = 10",
       "Stock(StockOp { mode: Set, value: 10, floor_zero: true })"},
      {R"({"kind":"stock","mode":"adjust","value":-5,"floorZero":true})", 2, "Stock -5 · plancher 0",
       "Stock(StockOp { mode: Adjust, value: -5, floor_zero: true })"},
      {R"({"kind":"stock","mode":"adjust","value":-1,"floorZero":true})", 2, "Stock -1 · plancher 0",
       "Stock(StockOp { mode: Adjust, value: -1, floor_zero: true })"},
      {R"({"kind":"stock","mode":"adjust","value":0,"floorZero":false})", 0, "Stock +0",
       "Stock(StockOp { mode: Adjust, value: 0, floor_zero: false })"},
      {R"({"kind":"value","field":"ean13","value":"5","onlyIfEmpty":false})", 4, "EAN13 = « 5 » · 4 produits",
       R"(Value(SetValueOp { field: Ean13, value: "5", only_if_empty: false }))"},
      {R"({"kind":"value","field":"weight","value":" 2,5 ","onlyIfEmpty":true})", 2,
       "Poids = « 2,5 » (si vide) · 2 produits",
       R"(Value(SetValueOp { field: Weight, value: " 2,5 ", only_if_empty: true }))"},
      {R"({"kind":"value","field":"wholesalePrice","value":"3","onlyIfEmpty":false})", 0,
       "Prix d'achat HT = « 3 » · 0 produits",
       R"(Value(SetValueOp { field: WholesalePrice, value: "3", only_if_empty: false }))"},
      {R"({"kind":"value","field":"reference","value":"a\"b\\c\n\t\u0001\u007f é","onlyIfEmpty":false})", 1,
       "Référence = « a\"b\\c\n\t\x01\x7f é » · 1 produits",
       R"(Value(SetValueOp { field: Reference, value: "a\"b\\c\n\t\u{1}\u{7f} é", only_if_empty: false }))"},
  };
  for (const auto& c : cases) {
    const FieldOp op = field_op(c.op);
    EXPECT_EQ(field_label(op, c.changed), c.label) << c.op;
    EXPECT_EQ(field_params(op), c.params) << c.op;
  }
}

TEST(PreviewTexts, PriceLabels) {
  // Amounts lose their trailing zeros, so "-12.50" reads -12.5 and "19.90" reads 19.9. A zero
  // change still gets its plus sign, and "set" is written with an equals sign. A margin floor that
  // is missing and one that is null both leave the floor out of the label.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"change":"percent","value":"10","base":"ht","rounding":"x90","marginFloor":"25"})",
       "Prix +10 % HT · arrondi x,90 · plancher 25 %"},
      {R"({"change":"percent","value":"-12.50","base":"ttc","rounding":"cent"})", "Prix -12.5 % TTC · arrondi centime"},
      {R"({"change":"amount","value":"0","base":"ht","rounding":"x99","marginFloor":"12.50"})",
       "Prix +0 € HT · arrondi x,99 · plancher 12.5 %"},
      {R"({"change":"amount","value":"-2.00","base":"ttc","rounding":"cent"})", "Prix -2 € TTC · arrondi centime"},
      {R"({"change":"set","value":"19.90","base":"ttc","rounding":"x90","marginFloor":null})",
       "Prix = 19.9 € TTC · arrondi x,90"},
  };
  for (const auto& [op, label] : cases) EXPECT_EQ(price_label(price_op(op)), label) << op;
}

// A session over a temporary store. A test must call open_shop before it parks a plan or takes
// one, because `session_` is null until then.
class PreviewTest : public ::testing::Test {
 protected:
  // Plan ids contain the time, so a real clock would make the expected ids impossible to write
  // down.
  void SetUp() override { host_.manual_clock().set_unix_seconds(kNow); }

  // Opens a shop whose catalog cache holds `rows`.
  void open_shop(const std::vector<tavo_store::ProductRow>& rows) {
    auto opened = tavo_store::Store::open(dir_.path() / "shop.db");
    if (!opened) throw std::runtime_error(opened.error().debug());
    // The rows go in while the store is still held here. It is moved into the cache a few lines
    // below and must not be used through `opened` after that.
    if (auto written = opened->store.apply_rows(rows); !written) throw std::runtime_error(written.error().debug());
    session_ = std::make_shared<catalog::Session>();
    session_->shop_profile.id = "p1";
    session_->catalog_store = std::make_shared<tavo_engine::CatalogCache>(std::move(opened->store));
    // `current_` gets the same session object that the fixture keeps, which is how a test can look
    // into the pending slot after a preview has run.
    current_.replace(session_);
  }

  // A plan waiting under another id, to see whether a preview replaces it.
  void park_earlier_plan() { session_->pending_plan.store(Pending{42, "price", "avant", "", {}, std::nullopt}); }

  // Throws when the preview itself fails. A refused value is not such a failure: it comes back as
  // a normal preview with `blocked_reason` set.
  FieldPreview field(const std::vector<std::uint64_t>& ids, std::string_view op) {
    auto preview = field_preview(host_, current_, ids, field_op(op));
    if (!preview) throw std::runtime_error(preview.error().debug());
    return *preview;
  }

  // Throws when the waiting plan has another id or none is waiting. A wrong id leaves the waiting
  // plan in place, which TwoPreviewsOfOneSecondNeverShareAPlanId relies on.
  Pending take(std::uint64_t plan_id) {
    auto plan = session_->pending_plan.take(plan_id);
    if (!plan) throw std::runtime_error("no pending plan " + std::to_string(plan_id));
    return *plan;
  }

  // Declaration order matters: `host_` is built from the path of `dir_`, and members are destroyed
  // in reverse, so the session and the host are gone before the directory is.
  testing::TempDir dir_;
  testing::TestHost host_{dir_.path()};
  catalog::Current current_;
  std::shared_ptr<catalog::Session> session_;
};

// open_shop is not called here, so `current_` holds no session.
TEST_F(PreviewTest, BothPreviewsNeedAnOpenShop) {
  const auto none = AppError::validation("aucune boutique ouverte");
  const std::vector<std::uint64_t> ids{1};
  EXPECT_EQ(field_preview(host_, current_, ids, field_op(R"({"kind":"active","active":true})")).error(), none);
  // A price operation can also be written as an array: change, value, base, rounding and,
  // optionally, the margin floor.
  EXPECT_EQ(price_preview(host_, current_, ids, price_op(R"(["percent","10","ht","cent"])")).error(), none);
}

TEST_F(PreviewTest, StockAdjustWithAndWithoutFloor) {
  open_shop({product(1, "Un", "10", 3), product(2, "Deux", "10", 10), product(3, "Trois", "10", -1)});
  park_earlier_plan();

  // Five ids name three known products: 1 appears twice and 99 does not exist. The floor turns 3 -
  // 5 = -2 and -1 - 5 = -6 into 0, while 10 - 5 = 5 stays. The lines come out in id order although
  // the selection starts with 3.
  const auto floored = field({3, 1, 2, 1, 99}, R"({"kind":"stock","mode":"adjust","value":-5,"floorZero":true})");
  EXPECT_EQ(floored.label, "Stock -5 · plancher 0");
  EXPECT_EQ(floored.selected, 5u);  // repeats and unknown ids counted
  EXPECT_EQ(floored.changed, 3u);
  EXPECT_EQ(floored.unchanged, 0u);
  EXPECT_EQ(floored.negative, 0u);
  // The shifted number is the count of changes, 3, and not the 5 ids selected. A second preview in
  // the same second with as many changes would get the same value from this formula alone.
  EXPECT_EQ(floored.plan_id, (kNow ^ 0x5EED ^ (std::uint64_t{3} << 24)) & kPlanIdMask);
  // Compared as text, so the names and order of the keys are fixed too, as is the null written for
  // an absent blocked reason.
  EXPECT_EQ(json::write(floored),
            R"({"planId":)" + std::to_string(floored.plan_id) +
                R"(,"label":"Stock -5 · plancher 0","selected":5,"changed":3,"unchanged":0,"negative":0,)"
                R"("blockedReason":null,"lines":[{"id":1,"reference":"REF-1","name":"Un","before":"3","after":"0"},)"
                R"({"id":2,"reference":"REF-2","name":"Deux","before":"10","after":"5"},)"
                R"({"id":3,"reference":"REF-3","name":"Trois","before":"-1","after":"0"}]})");
  const Pending plan = take(floored.plan_id);
  EXPECT_EQ(plan.kind, "stock");
  EXPECT_EQ(plan.label, "Stock -5 · plancher 0");
  EXPECT_EQ(plan.params, "Stock(StockOp { mode: Adjust, value: -5, floor_zero: true })");
  // Each change keeps the old value beside the new one, both as text.
  EXPECT_EQ(plan.changes,
            (std::vector<Change>{{1, "quantity", "3", "0"}, {2, "quantity", "10", "5"}, {3, "quantity", "-1", "0"}}));
  EXPECT_FALSE(plan.undo_of);

  // Without the floor the stocks become -2, 5 and -6, so two are counted as negative. The label
  // drops the mention of the floor.
  const auto raw = field({1, 2, 3}, R"({"kind":"stock","mode":"adjust","value":-5,"floorZero":false})");
  EXPECT_EQ(raw.label, "Stock -5");
  EXPECT_EQ(raw.negative, 2u);
  EXPECT_EQ(raw.lines[0].after, "-2");

  // Product 2 already has 10 in stock, so setting 10 plans nothing for it.
  const auto set = field({1, 2, 3}, R"({"kind":"stock","mode":"set","value":10,"floorZero":false})");
  EXPECT_EQ(set.changed, 2u);
  EXPECT_EQ(set.unchanged, 1u);
}

TEST_F(PreviewTest, NothingToChangeStillStoresAnEmptyPlan) {
  open_shop({product(1, "Un"), product(2, "Deux")});
  host_.manual_clock().set_unix_seconds(0);  // a clock before the epoch reads 0
  const auto preview = field({1, 2}, R"({"kind":"active","active":true})");
  EXPECT_EQ(preview.changed, 0u);
  EXPECT_EQ(preview.unchanged, 2u);
  EXPECT_EQ(preview.label, "Activer 0 produits");
  // With the time at 0 and no changes, the constant is what is left of the formula.
  EXPECT_EQ(preview.plan_id, 0x5EEDu);
  // `take` throws on an empty slot, so reaching the comparison proves that a plan without changes
  // was stored.
  EXPECT_TRUE(take(preview.plan_id).changes.empty());

  const auto off = field({2}, R"({"kind":"active","active":false})");
  EXPECT_EQ(take(off.plan_id).changes, (std::vector<Change>{{2, "active", "true", "false"}}));
}

TEST_F(PreviewTest, ValueFieldsNormaliseCompareAndBlock) {
  auto weighted = product(1, "Un");
  // Stored as 2.5 and later compared with the typed "2,5": the comparison is numeric, so neither
  // the comma nor the number of decimals makes a difference.
  weighted.weight = dec("2.5");
  auto costless = product(2, "Deux");
  costless.wholesale_price = dec("0.000000");
  costless.reference = "";
  auto blank = product(3, "Trois");
  // A reference made of spaces counts as empty for `onlyIfEmpty`, but the plan records the spaces
  // unchanged as the old value.
  blank.reference = "  ";
  open_shop({weighted, costless, blank});

  const auto weight = field({1, 2, 3}, R"({"kind":"value","field":"weight","value":"2,5","onlyIfEmpty":false})");
  EXPECT_EQ(weight.changed, 2u);
  // Product 1 already weighs 2.5 and gets no line, so the first line is product 2. Weights are
  // written with six decimals.
  EXPECT_EQ(weight.lines[0], (FieldLine{2, "", "Deux", "0.500000", "2.500000"}));
  EXPECT_EQ(take(weight.plan_id).changes[1], (Change{3, "weight", "0.500000", "2.500000"}));

  const auto cost = field({1, 2, 3}, R"({"kind":"value","field":"wholesalePrice","value":"7","onlyIfEmpty":true})");
  // For a price, zero is what counts as empty, so product 2 is the one that gets the value.
  EXPECT_EQ(take(cost.plan_id).changes, (std::vector<Change>{{2, "wholesalePrice", "0.000000", "7.000000"}}));

  // The typed value is trimmed before it is planned: " N-1 " becomes "N-1".
  const auto reference = field({1, 2, 3}, R"({"kind":"value","field":"reference","value":" N-1 ","onlyIfEmpty":true})");
  EXPECT_EQ(take(reference.plan_id).changes,
            (std::vector<Change>{{2, "reference", "", "N-1"}, {3, "reference", "  ", "N-1"}}));

  // A refused value blocks the preview and empties the slot; the lines are
  // still planned against the empty text.
  park_earlier_plan();
  const auto refused = field({1, 2, 3}, R"({"kind":"value","field":"weight","value":"-1","onlyIfEmpty":false})");
  EXPECT_EQ(refused.blocked_reason, "Poids : valeur positive attendue");
  // No product has an empty weight, so against the empty text all three count as changed.
  EXPECT_EQ(refused.changed, 3u);
  EXPECT_EQ(refused.lines[0].after, "");
  // Plan 42 was parked just before. A blocked preview removes it as well, so nothing is left that
  // could be applied.
  EXPECT_FALSE(session_->pending_plan.waiting_id());
  // One character over the limit of 64.
  const std::string long_ref(65, 'x');
  EXPECT_EQ(field({1}, R"({"kind":"value","field":"reference","value":")" + long_ref + R"(","onlyIfEmpty":false})")
                .blocked_reason,
            "référence : 64 caractères au plus, sans < > ; = # { }");
  // Text that is no number gets a different message from a negative number.
  EXPECT_EQ(field({1}, R"({"kind":"value","field":"weight","value":"lourd","onlyIfEmpty":false})").blocked_reason,
            "Poids : nombre attendu");
}

// Covers a code put on several selected products, a code held by a product outside the selection,
// and a code given to the product that already has it.
TEST_F(PreviewTest, AnEanCodeMustStayUnique) {
  auto carrier = product(3, "Trois");
  carrier.ean13 = "3017620422003";
  open_shop({product(1, "Un"), product(2, "Deux"), carrier});
  const std::string set_code = R"({"kind":"value","field":"ean13","value":"3017620422003","onlyIfEmpty":false})";

  const auto on_two = field({1, 2}, set_code);
  // Product 3 holds the code too, but the clash inside the selection is the one reported.
  EXPECT_EQ(on_two.blocked_reason, "3017620422003 serait posé sur 2 produits : un EAN doit être unique");
  EXPECT_FALSE(session_->pending_plan.waiting_id());

  const auto taken = field({1}, set_code);
  // A single target passes the first check, so the holder outside the selection is now named by
  // its reference.
  EXPECT_EQ(taken.blocked_reason, "3017620422003 est déjà utilisé par REF-3");

  // The product does not clash with itself: nothing is blocked and nothing changes.
  const auto itself = field({3}, set_code);
  EXPECT_EQ(itself.blocked_reason, std::nullopt);
  EXPECT_EQ(itself.changed, 0u);

  // A code shorter than 13 digits is accepted. Length is limited upwards only, as the 14 digits
  // below show.
  const auto fresh = field({1}, R"({"kind":"value","field":"ean13","value":"123","onlyIfEmpty":false})");
  EXPECT_EQ(fresh.blocked_reason, std::nullopt);
  EXPECT_TRUE(session_->pending_plan.waiting_id());
  const auto cleared = field({3}, R"({"kind":"value","field":"ean13","value":"","onlyIfEmpty":false})");
  // Clearing the code is planned like any other change, with an empty new value.
  EXPECT_EQ(take(cleared.plan_id).changes, (std::vector<Change>{{3, "ean13", "3017620422003", ""}}));
  EXPECT_EQ(
      field({1}, R"({"kind":"value","field":"ean13","value":"12345678901234","onlyIfEmpty":false})").blocked_reason,
      "EAN13 : 13 chiffres au plus");
}

TEST_F(PreviewTest, PriceLinesAlertsCountsAndPlan) {
  open_shop({product(1, "Un", "10.000000"), product(2, "Deux", "2.000000"), product(4, "Quatre", "0.000000"),
             product(5, "Cinq", "1.000000")});
  park_earlier_plan();
  const std::vector<std::uint64_t> ids{5, 1, 2, 4, 99, 1};
  const auto op = price_op(R"({"change":"amount","value":"1","base":"ht","rounding":"cent"})");
  const auto preview = price_preview(host_, current_, ids, op);
  ASSERT_TRUE(preview) << preview.error().debug();
  // Six ids as given, with product 1 repeated and 99 unknown, for four products changed.
  EXPECT_EQ(preview->selected, 6u);
  EXPECT_EQ(preview->changed, 4u);
  EXPECT_EQ(preview->unchanged, 0u);
  EXPECT_EQ(preview->blocked, 0u);
  // Each product costs 4. The new prices 3, 1 and 2 fall below that, 11 does not.
  EXPECT_EQ(preview->below_cost, 3u);
  // Product 5 goes from 1 to 2, a rise of 100 %. The 50 % of product 2 is not enough, and product
  // 4 starts at 0, from which no percentage can be worked out.
  EXPECT_EQ(preview->big_change, 1u);
  EXPECT_EQ(preview->raised_to_floor, 0u);
  // (10 + 50 + 100) / 4: the product priced 0 counts in the divisor only.
  EXPECT_EQ(preview->avg_change, "40");
  std::vector<std::uint64_t> order;
  for (const auto& line : preview->lines) order.push_back(line.id);
  // Lines with an alert come first here, then the one without, each group in id order.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 4, 5, 1}));
  // The price formula shifts the count by 32 bits and has no constant, unlike the one for fields.
  EXPECT_EQ(preview->plan_id, (kNow ^ (std::uint64_t{4} << 32)) & kPlanIdMask);
  // The margin is taken on the new price: (3 - 4) / 3 gives -33.3 and (11 - 4) / 11 gives 63.6.
  // The price with tax is the new price times 1.2, so 3 becomes 3.6.
  EXPECT_EQ(json::write(*preview),
            R"({"planId":)" + std::to_string(preview->plan_id) +
                R"(,"label":"Prix +1 € HT · arrondi centime","selected":6,"changed":4,"unchanged":0,"blocked":0,)"
                R"("belowCost":3,"bigChange":1,"raisedToFloor":0,"avgChange":"40","lines":[)"
                R"({"id":2,"reference":"REF-2","name":"Deux","wholesalePrice":"4.000000","before":"2.000000",)"
                R"("after":"3.000000","afterTtc":"3.600000","margin":"-33.3","alerts":["below_cost"]},)"
                R"({"id":4,"reference":"REF-4","name":"Quatre","wholesalePrice":"4.000000","before":"0.000000",)"
                R"("after":"1.000000","afterTtc":"1.200000","margin":"-300","alerts":["below_cost"]},)"
                R"({"id":5,"reference":"REF-5","name":"Cinq","wholesalePrice":"4.000000","before":"1.000000",)"
                R"("after":"2.000000","afterTtc":"2.400000","margin":"-100","alerts":["below_cost","big_change"]},)"
                R"({"id":1,"reference":"REF-1","name":"Un","wholesalePrice":"4.000000","before":"10.000000",)"
                R"("after":"11.000000","afterTtc":"13.200000","margin":"63.6","alerts":[]}]})");
  const Pending plan = take(preview->plan_id);
  EXPECT_EQ(plan.kind, "price");
  // A price plan records its operation as JSON, with the missing floor written as null, where a
  // field plan uses the Debug notation.
  EXPECT_EQ(plan.params, R"({"change":"amount","value":"1","base":"ht","rounding":"cent","marginFloor":null})");
  // The plan is in id order, so product 1 comes first although its line is shown last.
  EXPECT_EQ(plan.changes[0], (Change{1, "price", "10.000000", "11.000000"}));
  EXPECT_EQ(plan.changes.size(), 4u);

  // Prices that would fall to zero or below are counted, shown and never sent.
  const auto down = price_preview(host_, current_, ids, price_op(R"(["amount","-12","ht","cent"])"));
  ASSERT_TRUE(down);
  // 10 - 12 = -2 is the best of the four, so each one is blocked. The product priced 0 again has
  // no percentage, which leaves three big changes, and blocked prices do not enter the average.
  EXPECT_EQ(down->blocked, 4u);
  EXPECT_EQ(down->big_change, 3u);
  EXPECT_EQ(down->avg_change, "0");
  // Blocked prices are not changes, so the count in the id is 0 and the time alone remains.
  EXPECT_EQ(down->plan_id, kNow & kPlanIdMask);
  EXPECT_TRUE(take(down->plan_id).changes.empty());

  const auto same = price_preview(host_, current_, ids, price_op(R"(["set","10","ht","cent"])"));
  ASSERT_TRUE(same);
  // Product 1 already costs 10. The other three move to it.
  EXPECT_EQ(same->changed, 3u);
  EXPECT_EQ(same->unchanged, 1u);
}

TEST_F(PreviewTest, TwoPreviewsOfOneSecondNeverShareAPlanId) {
  open_shop({product(1, "Un", "10.000000"), product(2, "Deux", "20.000000")});
  const std::vector<std::uint64_t> ids{1, 2};
  const auto raise = price_preview(host_, current_, ids, price_op(R"(["percent","10","ht","cent"])"));
  const auto lower = price_preview(host_, current_, ids, price_op(R"(["percent","-10","ht","cent"])"));
  ASSERT_TRUE(raise && lower);
  // Same second, same count: the formula alone gives both the same id.
  EXPECT_NE(raise->plan_id, lower->plan_id);
  // The second preview took over the slot, so the first id finds nothing. The attempt must not
  // disturb the plan that is fetched next.
  EXPECT_THROW(take(raise->plan_id), std::runtime_error);
  // 10 less 10 % is 9, which shows that the plan waiting is the one that lowers prices.
  EXPECT_EQ(take(lower->plan_id).changes.at(0).new_value, "9.000000");
}

TEST_F(PreviewTest, PriceWithTaxEndingAndFloor) {
  auto costly = product(2, "Deux", "12.000000");
  costly.wholesale_price = dec("7.50");
  open_shop({product(1, "Un", "10.000000"), costly});
  const std::vector<std::uint64_t> ttc_ids{1};
  const auto ttc = price_preview(host_, current_, ttc_ids, price_op(R"(["set","11.90","ttc","x90"])"));
  ASSERT_TRUE(ttc);
  // 11.90 with tax already has the ending x,90 and is kept. Divided by 1.2 it gives 9.916667 at
  // six decimals.
  EXPECT_EQ(ttc->lines.at(0).after, "9.916667");
  EXPECT_EQ(ttc->lines.at(0).after_ttc, "11.900000");

  const std::vector<std::uint64_t> floor_ids{2};
  const auto floored = price_preview(host_, current_, floor_ids, price_op(R"(["set","9.00","ht","cent","25"])"));
  ASSERT_TRUE(floored);
  // A cost of 7.50 with a margin of at least 25 % needs 7.50 / 0.75 = 10, so the requested 9 is
  // raised to 10.
  EXPECT_EQ(floored->raised_to_floor, 1u);
  EXPECT_EQ(floored->lines.at(0).after, "10.000000");
  // The cost is shown with the decimals it was given, not padded to six like the prices.
  EXPECT_EQ(floored->lines.at(0).wholesale_price, "7.50");
  EXPECT_EQ(floored->label, "Prix = 9 € HT · arrondi centime · plancher 25 %");
}

TEST_F(PreviewTest, AnIncalculablePriceFailsAndKeepsTheEarlierPlan) {
  open_shop({product(3, "Trois"), product(9, "Neuf")});
  park_earlier_plan();
  // Product 9 is selected first, yet the error names product 3: prices are worked out in id order
  // and the first failure ends the preview.
  const std::vector<std::uint64_t> ids{9, 3};
  EXPECT_EQ(price_preview(host_, current_, ids, price_op(R"(["percent","79228162514264337593543950335","ht","cent"])"))
                .error(),
            AppError::validation("produit 3 : calcul de prix hors limites"));
  // A preview that fails leaves the slot as it was, whereas a refused field value empties it.
  EXPECT_EQ(session_->pending_plan.waiting_id(), 42u);
}

TEST_F(PreviewTest, LargeSelectionsKeepEveryChangeButFewerLines) {
  std::vector<tavo_store::ProductRow> rows;
  std::vector<std::uint64_t> ids;
  // 2500 products are more than the 2000 lines a preview returns, so the cut shows.
  for (std::uint64_t id = 1; id <= 2500; ++id) {
    rows.push_back(product(id, "P" + std::to_string(id)));
    ids.push_back(id);
  }
  open_shop(rows);
  const auto stock = field(ids, R"({"kind":"stock","mode":"adjust","value":1,"floorZero":false})");
  EXPECT_EQ(stock.changed, 2500u);
  EXPECT_EQ(stock.lines.size(), 2000u);
  // The cut applies to the displayed lines. The count and the plan still cover the whole
  // selection, otherwise applying it would silently skip 500 products.
  EXPECT_EQ(take(stock.plan_id).changes.size(), 2500u);

  const auto prices = price_preview(host_, current_, ids, price_op(R"(["percent","10","ht","cent"])"));
  ASSERT_TRUE(prices);
  EXPECT_EQ(prices->changed, 2500u);
  EXPECT_EQ(prices->lines.size(), 2000u);
  // The average is 10 % over the full selection.
  EXPECT_EQ(prices->avg_change, "10");
  EXPECT_EQ(take(prices->plan_id).changes.size(), 2500u);
}

}  // namespace
}  // namespace tavo_app_lib::bulk

namespace tavo_app_lib {
namespace {

// No test here opens a shop, so a call with valid arguments gets as far as the missing shop and
// stops there.
class PreviewDispatchTest : public testing::BackendTest {};

TEST_F(PreviewDispatchTest, ArgumentsAreReadBeforeTheShopIsNeeded) {
  struct Case {
    const char* name;
    const char* payload;
    const char* answer;
  };
  // The first two rows have valid arguments and reach the shop check. The others are malformed and
  // get the argument message although no shop is open, which proves the order. An application
  // error is a JSON object with kind and detail, an argument error a plain JSON string that names
  // the argument and the command.
  const Case cases[] = {
      {"field_preview", R"({"ids":[1],"op":{"kind":"active","active":true}})",
       R"({"kind":"Validation","detail":"aucune boutique ouverte"})"},
      {"price_preview", R"({"ids":[1,1],"op":{"change":"percent","value":"10","base":"ht","rounding":"cent"}})",
       R"({"kind":"Validation","detail":"aucune boutique ouverte"})"},
      {"field_preview", R"({"ids":[1],"op":{"kind":"toggle"}})",
       R"("invalid args `op` for command `field_preview`: unknown variant `toggle`, expected one of `active`, `stock`, `value`")"},
      {"field_preview", R"({"ids":[1],"op":{"kind":"stock","mode":"adjust","value":2.5,"floorZero":true}})",
       R"("invalid args `op` for command `field_preview`: invalid type: floating point `2.5`, expected i64")"},
      {"price_preview", R"({"ids":[-1],"op":["set","1","ht","cent"]})",
       R"("invalid args `ids` for command `price_preview`: invalid value: integer `-1`, expected u64")"},
      {"price_preview", R"({"ids":[1]})",
       R"("invalid args `op` for command `price_preview`: command price_preview missing required key op")"},
  };
  for (const auto& c : cases) {
    const Reply reply = testing::call(*backend_, c.name, c.payload);
    EXPECT_FALSE(reply.ok) << c.payload;
    // The reply is compared as raw text, so the exact wording and the order of the keys are part
    // of what is checked.
    EXPECT_EQ(reply.json, c.answer) << c.payload;
  }
}

}  // namespace
}  // namespace tavo_app_lib
