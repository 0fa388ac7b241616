/*
 * Fixes how a promo request becomes a planned price line, which requests are refused, how periods
 * compare and what JSON is written. The planner and validation cases start from request(), which
 * builds a valid operation that a test may alter before handing it to plan_promo or validate.
 * Expected prices are Decimals parsed from text, so no binary floating point enters them. Refusals
 * are compared by their full French message, so rewording one in the library breaks a test.
 */
#include "tavo_core/promo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tavo_base/json.hpp"
#include "tavo_core/price.hpp"

namespace tavo_core::promo {
namespace {

namespace json = tavo_base::json;

// Throws on unreadable text, so a typo in a table stops the test instead of being compared as a
// number.
Decimal dec(std::string_view text) {
  auto value = Decimal::parse(text);
  if (!value) throw std::runtime_error("bad decimal in test: " + std::string(text));
  return *value;
}

// The campaign is padded with spaces so that the planner's trimming shows in the result.
PromoOp request(PromoKind kind, std::string_view value, std::optional<price::Rounding> rounding = std::nullopt,
                bool floor = false) {
  PromoOp op;
  op.campaign = " Soldes ";
  op.kind = kind;
  op.value = dec(value);
  op.from_quantity = 1;
  op.rounding = rounding;
  op.floor_at_cost = floor;
  return op;
}

// With 10 before tax at 20 %, the price with tax is 12, and 25 % off gives 9, sent as the fraction
// 0.250000. Once an X90 or X99 ending or the cost floor sets the price, the reduction is sent as
// an amount: 12 - 9.9 = 2.100000.
TEST(PromoPlanner, OneProductLine) {
  struct Case {
    const char* name;
    const char* price;
    const char* wholesale;
    PromoOp op;
    const char* base;
    const char* final_ttc;
    const char* reduction;
    const char* type;
    // A note does not stop the line from being planned, as the -3 price shows.
    std::optional<std::string> note;
    bool floored;
  };
  using R = price::Rounding;
  // The floor is the cost with tax, rounded up to the cent: 8.00083333 x 1.2 = 9.600999996 gives
  // 9.61, where the nearest cent, 9.60, would be below cost. A cost of 11 lifts the price to 13.2,
  // so the reduction turns negative. In the last row, half of 12.01 is 6.005, which goes to 6.01.
  const Case cases[] = {
      {"percent, exact", "10", "0", request(PromoKind::Percent, "25"), "12", "9", "0.250000", "percentage", {}, false},
      {"percent, x90",
       "10",
       "0",
       request(PromoKind::Percent, "25", R::X90),
       "12",
       "9.9",
       "2.100000",
       "amount",
       {},
       false},
      {"amount below zero", "10", "0", request(PromoKind::Amount, "15"), "12", "-3", "15.000000", "amount",
       "prix soldé nul ou négatif", false},
      {"floored at cost",
       "10",
       "8",
       request(PromoKind::Percent, "50", std::nullopt, true),
       "12",
       "9.6",
       "2.400000",
       "amount",
       {},
       true},
      {"cost rounded up",
       "10",
       "8.00083333",
       request(PromoKind::Percent, "50", std::nullopt, true),
       "12",
       "9.61",
       "2.390000",
       "amount",
       {},
       true},
      {"cost above the price", "10", "11", request(PromoKind::Percent, "10", std::nullopt, true), "12", "13.2",
       "-1.200000", "amount", "déjà au prix d'achat", true},
      {"x99 back on the price", "10.825", "0", request(PromoKind::Percent, "0.01", R::X99), "12.99", "12.99",
       "0.000000", "amount", "aucune réduction après arrondi", false},
      {"no cost never floors",
       "10",
       "0",
       request(PromoKind::Percent, "99", std::nullopt, true),
       "12",
       "0.12",
       "0.990000",
       "percentage",
       {},
       false},
      {"half away from zero",
       "10.008333",
       "0",
       request(PromoKind::Percent, "50"),
       "12.01",
       "6.01",
       "0.500000",
       "percentage",
       {},
       false},
  };
  for (const auto& c : cases) {
    // The product is given as id, price before tax, cost before tax and tax rate in percent.
    auto line = plan_promo({7, dec(c.price), dec(c.wholesale), dec("20")}, c.op, "c1-7");
    ASSERT_TRUE(line.has_value()) << c.name;
    EXPECT_EQ(line->price_ttc, dec(c.base)) << c.name;
    EXPECT_EQ(line->final_ttc, dec(c.final_ttc)) << c.name;
    EXPECT_EQ(line->spec.reduction, c.reduction) << c.name;
    EXPECT_EQ(line->spec.reduction_type, c.type) << c.name;
    EXPECT_EQ(line->note, c.note) << c.name;
    EXPECT_EQ(line->floored, c.floored) << c.name;
    EXPECT_EQ(line->spec.campaign, "Soldes") << c.name;
  }
}

TEST(PromoPlanner, MarginPeriodAndKey) {
  PromoOp op = request(PromoKind::Percent, "25");
  op.from = "2025-07-10";
  op.group_id = 3;
  auto line = plan_promo({7, dec("10"), dec("5"), dec("20")}, op, "cabc-7");
  ASSERT_TRUE(line);
  // 9.00 with tax is 7.50 without: (7.50 - 5) / 7.50 = 33.3 %.
  EXPECT_EQ(line->margin, dec("33.3"));
  // Compares the whole text, so member names, their order and the six decimals of the reduction
  // are fixed here. An open end is an empty string, not null.
  EXPECT_EQ(json::write(line->spec),
            R"({"clientKey":"cabc-7","campaign":"Soldes","reduction":"0.250000","reductionType":"percentage",)"
            R"("reductionTax":true,"from":"2025-07-10 00:00:00","to":"","groupId":3,"countryId":0,"fromQuantity":1})");
  // Without cost the whole reduced price is margin.
  EXPECT_EQ(plan_promo({7, dec("10"), dec("0"), dec("20")}, op, "k")->margin, dec("100"));
  // A free product keeps no margin to show.
  EXPECT_FALSE(plan_promo({7, dec("0"), dec("0"), dec("20")}, op, "k")->margin);
}

// dec() has already accepted the huge amount, so the refusal comes from the planner, as a returned
// error and not an exception.
TEST(PromoPlanner, ArithmeticBeyondRangeIsRefused) {
  EXPECT_EQ(
      plan_promo({1, dec("10"), dec("0"), dec("20")}, request(PromoKind::Amount, "79228162514264337593543950335"), "k")
          .error(),
      price::kOutOfRange);
  // A rate of -100 % makes the tax factor 1 + rate / 100 zero, so a price with tax cannot be
  // divided back to one without.
  EXPECT_EQ(plan_promo({1, dec("10"), dec("0"), dec("-100")}, request(PromoKind::Amount, "1"), "k").error(),
            price::kOutOfRange);
}

TEST(PromoPlanner, Validation) {
  // Applies one change to a valid 20 % request, so a message can only come from that change; an
  // empty result means accepted.
  const auto with = [](auto change) {
    PromoOp op = request(PromoKind::Percent, "20");
    change(op);
    return validate(op);
  };
  struct Case {
    std::optional<std::string> got;
    std::optional<std::string> expected;
  };
  // 128 characters but 256 bytes in UTF-8: accepting this, and refusing it with one more letter,
  // shows that the limit counts characters.
  const std::string accented128 = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "é";
    return s;
  }();
  // 0 and 100 are refused as percentages, while an amount of 100 passes. A period may start and
  // end on the same day. Month 13 is refused, yet 2024-02-31 passes: the day is not checked
  // against the month's length.
  const Case cases[] = {
      {with([](PromoOp&) {}), std::nullopt},
      {with([&](PromoOp& o) { o.campaign = accented128; }), std::nullopt},
      {with([&](PromoOp& o) { o.campaign = accented128 + "e"; }),
       "donnez une étiquette à la campagne (128 caractères au plus)"},
      {with([](PromoOp& o) { o.campaign = "   "; }), "donnez une étiquette à la campagne (128 caractères au plus)"},
      {with([](PromoOp& o) { o.value = dec("100"); }), "réduction invalide"},
      {with([](PromoOp& o) { o.value = dec("0"); }), "réduction invalide"},
      {with([](PromoOp& o) { o.kind = PromoKind::Amount, o.value = dec("100"); }), std::nullopt},
      {with([](PromoOp& o) { o.kind = PromoKind::Amount, o.value = dec("-1"); }), "réduction invalide"},
      {with([](PromoOp& o) { o.from = o.to = "2024-07-01"; }), std::nullopt},
      {with([](PromoOp& o) { o.from = "2024-07-31", o.to = "2024-07-01"; }), "la date de fin précède la date de début"},
      {with([](PromoOp& o) { o.from = "2024-7-01"; }), "date invalide"},
      {with([](PromoOp& o) { o.to = "01/07/2024"; }), "date invalide"},
      {with([](PromoOp& o) { o.from = " 2024-07-01"; }), "date invalide"},
      {with([](PromoOp& o) { o.from = "2024-13-01"; }), "date invalide"},
      {with([](PromoOp& o) { o.from = "2024-02-31"; }), std::nullopt},
      {with([](PromoOp& o) { o.from_quantity = 0; }), "quantité minimale : 1 au moins"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(PromoPeriods, DayPeriodAndOverlaps) {
  // day_period trims its input, whereas validate refuses the same leading space.
  auto period = day_period(" 2024-07-01", "2024-07-14 ");
  ASSERT_TRUE(period);
  EXPECT_EQ(period->from, "2024-07-01 00:00:00");
  EXPECT_EQ(period->to, "2024-07-14 23:59:59");
  period = day_period("", "");
  ASSERT_TRUE(period);
  EXPECT_EQ(period->from, "");
  EXPECT_EQ(period->to, "");
  EXPECT_EQ(day_period("2025-07-31", "2025-07-01").error(), "la date de fin précède la date de début");
  EXPECT_EQ(day_period("2025-7-31", "").error(), "date invalide");

  const Period open{"", ""};
  const Period january{"2024-01-01 00:00:00", "2024-01-31 23:59:59"};
  const Period from_february{"2024-02-01 00:00:00", ""};
  // Starts in the very second january ends, which counts as an overlap because both bounds are
  // inclusive; from_february begins one second later and does not.
  const Period touching{"2024-01-31 23:59:59", "2024-03-01 00:00:00"};
  EXPECT_TRUE(overlaps(open, open));
  EXPECT_FALSE(overlaps(january, from_february));
  EXPECT_FALSE(overlaps(from_february, january));
  EXPECT_TRUE(overlaps(january, touching));
  EXPECT_TRUE(overlaps(touching, january));
  EXPECT_TRUE(overlaps(open, january));
}

TEST(PromoTexts, DatesChangeAndCopies) {
  // The two bodies undo each other: each sets one period and names under expect the one it
  // replaces.
  const auto [t1, t2] =
      dates_change("sp1", {"2025-07-01 00:00:00", "2025-07-31 23:59:59"}, {"2025-08-01 00:00:00", ""});
  EXPECT_EQ(t1, R"({"clientKey":"sp1","expect":{"from":"2025-08-01 00:00:00","to":""},)"
                R"("update":{"from":"2025-07-01 00:00:00","to":"2025-07-31 23:59:59"}})");
  EXPECT_EQ(t2, R"({"clientKey":"sp1","expect":{"from":"2025-07-01 00:00:00","to":"2025-07-31 23:59:59"},)"
                R"("update":{"from":"2025-08-01 00:00:00","to":""}})");

  // Campaign, key and dates are replaced or added, other members are carried over, and keys come
  // out sorted, in nested objects too.
  EXPECT_EQ(duplicate_spec(R"({"reduction":"0.2","clientKey":"old","z":{"b":1,"a":2},"campaign":"A"})", "d1-4", "Copie",
                           {"2025-08-01 00:00:00", ""}),
            R"({"campaign":"Copie","clientKey":"d1-4","from":"2025-08-01 00:00:00","reduction":"0.2","to":"",)"
            R"("z":{"a":2,"b":1}})");
  // An array is valid JSON but not an object, and the next text does not parse; both give nothing.
  EXPECT_EQ(duplicate_spec("[1,2]", "k", "l", {}), std::nullopt);
  EXPECT_EQ(duplicate_spec("{oops", "k", "l", {}), std::nullopt);
}

TEST(PromoArgs, ReadAndWritten) {
  // Dates, group, country and rounding may be left out and take defaults; fromQuantity may not, as
  // the refusal further down shows.
  auto op = json::read_value<PromoOp>(
      R"({"campaign":"Soldes","kind":"percent","value":"20.50","fromQuantity":1,"floorAtCost":true})");
  ASSERT_TRUE(op) << op.error();
  EXPECT_EQ(op->from, "");
  EXPECT_EQ(op->group_id, 0U);
  EXPECT_FALSE(op->rounding);
  // Written back, the defaults are spelled out and the value keeps its trailing zero.
  EXPECT_EQ(json::write(*op),
            R"({"campaign":"Soldes","kind":"percent","value":"20.50","from":"","to":"","groupId":0,"countryId":0,)"
            R"("fromQuantity":1,"rounding":null,"floorAtCost":true})");
  EXPECT_NE(json::read_value<PromoOp>(R"({"campaign":"S","kind":"percent","value":"20","floorAtCost":true})")
                .error()
                .find("fromQuantity"),
            std::string::npos);
  EXPECT_FALSE(
      json::read_value<PromoOp>(R"({"campaign":"S","kind":"percent","value":20,"fromQuantity":1,"floorAtCost":true})"));
}

}  // namespace
}  // namespace tavo_core::promo
