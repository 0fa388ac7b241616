/*
 * Checks the price arithmetic for a single product, from rounding and tax conversion up to the
 * complete planned line. plan_line builds on the smaller steps: it applies the change in the
 * chosen base, rounds, converts between the prices without and with tax, lifts the result to the
 * margin floor where one applies, and attaches alerts and margin. Results are mostly compared
 * through to_string, so the scale matters as well as the value: "10.00" and "10" would not match.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tavo_base/json.hpp"
#include "tavo_core/price.hpp"

namespace tavo_core::price {
namespace {

Decimal dec(std::string_view text) {
  auto value = Decimal::parse(text);
  // Throwing with the text shows which literal in a table is malformed.
  if (!value) throw std::runtime_error("bad decimal in test: " + std::string(text));
  return *value;
}

// Shorthand for the tables: unless told otherwise, the operation works on the price without tax,
// rounds to the cent and has no margin floor.
PriceOp op(PriceChange change, std::string_view value, Base base = Base::Ht, Rounding rounding = Rounding::Cent,
           std::optional<std::string_view> floor = std::nullopt) {
  PriceOp out{change, dec(value), base, rounding, std::nullopt};
  if (floor) out.margin_floor = dec(*floor);
  return out;
}

TEST(PriceRules, RoundingToTheCentAndToEndings) {
  struct Case {
    const char* price;
    Rounding rounding;
    const char* expected;
  };
  // Cent rounding sends ties away from zero, so -12.345 becomes -12.35, and does not pad "12.5".
  // The endings only go up, to the nearest price with that ending: 12.90 stays, 12.91 becomes
  // 13.90, and 12.995 is past 12.99 and becomes 13.99.
  const Case cases[] = {
      {"13.75", Rounding::Cent, "13.75"}, {"12.345", Rounding::Cent, "12.35"}, {"-12.345", Rounding::Cent, "-12.35"},
      {"12.5", Rounding::Cent, "12.5"},   {"12.34", Rounding::X90, "12.90"},   {"12.90", Rounding::X90, "12.90"},
      {"12.91", Rounding::X90, "13.90"},  {"12.95", Rounding::X90, "13.90"},   {"12", Rounding::X90, "12.90"},
      {"12.995", Rounding::X99, "13.99"}, {"12.99", Rounding::X99, "12.99"},   {"0", Rounding::X99, "0.99"},
  };
  for (const auto& c : cases) {
    const auto rounded = round_to(dec(c.price), c.rounding);
    ASSERT_TRUE(rounded) << c.price;
    EXPECT_EQ(rounded->to_string(), c.expected) << c.price;
  }
}

TEST(PriceRules, ApplyAndTaxConversions) {
  // apply does not round to the operation's setting; that is a later step. 12.50 plus 10 % is
  // 13.75, and Set ignores the old price and keeps the scale it was given.
  EXPECT_EQ(apply(dec("12.50"), op(PriceChange::Percent, "10"))->to_string(), "13.75");
  EXPECT_EQ(apply(dec("12.50"), op(PriceChange::Amount, "-2.5"))->to_string(), "10.00");
  EXPECT_EQ(apply(dec("12.50"), op(PriceChange::Set, "9.9"))->to_string(), "9.9");
  EXPECT_EQ(to_ttc(dec("10.000000"), dec("20"))->to_string(), "12.000000");
  EXPECT_EQ(to_ht(dec("11.90"), dec("20"))->to_string(), "9.916667");
  // A rate of -100 % makes the divisor 1 + rate equal to zero, so the conversion returns an error
  // instead of dividing.
  EXPECT_EQ(to_ht(dec("12"), dec("-100")).error(), "taux de taxe de -100 % : prix hors taxe incalculable");
  // Here a tie at the seventh decimal goes away from zero, unlike the ties to even in normalize.
  EXPECT_EQ(six_places(dec("1.0000005"))->to_string(), "1.000001");
  // A negative amount too small for six decimals becomes plain zero, without a minus sign.
  EXPECT_EQ(six_places(dec("-0.0000001"))->to_string(), "0.000000");
}

struct LineCase {
  const char* name;
  PriceInput input;
  PriceOp op;
  // Expected planned line; empty `after` means no line.
  const char* after;
  // With a Ttc base the ending is applied to this figure before tax is removed: 12.91 becomes
  // 13.90, then 13.90 / 1.20 = 11.583333. The price without tax therefore need not show the
  // ending.
  const char* after_ttc;
  // Compared in order. BigChange needs a move of more than half the old price: 10 to 16 has it, 10
  // to 15 does not, and an old price of zero never does. A price of zero or less gets NotPositive
  // and not BelowCost.
  std::vector<Alert> alerts;
  // Share of the new price left after cost, in percent with at most one decimal: (13.75 - 4) /
  // 13.75 gives 70.9. It is absent when the new price is not positive.
  std::optional<const char*> margin;
};

TEST(PriceRules, PlannedLines) {
  const PriceInput ten{dec("10.000000"), dec("4.000000"), dec("20"), 7};
  // The floor is the lowest price that keeps the asked margin, cost / (1 - floor / 100): 7.50 /
  // 0.75 = 10, and 7 / 0.67 = 10.447... becomes 10.45. A floor of 100 would divide by zero and is
  // ignored, and a product with no cost has no floor to reach.
  const LineCase cases[] = {
      {"percent ht",
       {dec("12.50"), dec("4"), dec("20"), 1},
       op(PriceChange::Percent, "10"),
       "13.750000",
       "16.500000",
       {},
       "70.9"},
      {"ttc set with ending",
       ten,
       op(PriceChange::Set, "11.90", Base::Ttc, Rounding::X90),
       "9.916667",
       "11.900000",
       {},
       "59.7"},
      {"ttc ending rounds up",
       ten,
       op(PriceChange::Set, "12.91", Base::Ttc, Rounding::X90),
       "11.583333",
       "13.900000",
       {},
       "65.5"},
      {"not positive then big change",
       {dec("15"), dec("4"), dec("20"), 2},
       op(PriceChange::Amount, "-20"),
       "-5.000000",
       "-6.000000",
       {Alert::NotPositive, Alert::BigChange},
       std::nullopt},
      {"zero is not positive",
       ten,
       op(PriceChange::Set, "0"),
       "0.000000",
       "0.000000",
       {Alert::NotPositive, Alert::BigChange},
       std::nullopt},
      {"raised to floor",
       {dec("12"), dec("7.50"), dec("20"), 3},
       op(PriceChange::Set, "9.00", Base::Ht, Rounding::Cent, "25"),
       "10.000000",
       "12.000000",
       {Alert::RaisedToFloor},
       "25"},
      {"above the floor",
       {dec("12"), dec("7.50"), dec("20"), 3},
       op(PriceChange::Set, "10.50", Base::Ht, Rounding::Cent, "25"),
       "10.500000",
       "12.600000",
       {},
       "28.6"},
      {"floor rounded up to the cent",
       {dec("12"), dec("7"), dec("0"), 3},
       op(PriceChange::Set, "1", Base::Ht, Rounding::Cent, "33"),
       "10.450000",
       "10.450000",
       {Alert::RaisedToFloor},
       "33.0"},
      {"floor of 100 ignored",
       {dec("12"), dec("7.50"), dec("20"), 3},
       op(PriceChange::Set, "9", Base::Ht, Rounding::Cent, "100"),
       "9.000000",
       "10.800000",
       {},
       "16.7"},
      {"no floor without a cost",
       {dec("12"), dec("0"), dec("20"), 3},
       op(PriceChange::Set, "9", Base::Ht, Rounding::Cent, "25"),
       "9.000000",
       "10.800000",
       {},
       "100"},
      {"below cost",
       ten,
       op(PriceChange::Set, "3.99"),
       "3.990000",
       "4.788000",
       {Alert::BelowCost, Alert::BigChange},
       "-0.3"},
      {"sixty percent is big", ten, op(PriceChange::Set, "16"), "16.000000", "19.200000", {Alert::BigChange}, "75"},
      {"fifty percent is not", ten, op(PriceChange::Set, "15"), "15.000000", "18.000000", {}, "73.3"},
      {"old price zero is never big",
       {dec("0"), dec("0"), dec("20"), 4},
       op(PriceChange::Set, "100"),
       "100.000000",
       "120.000000",
       {},
       "100"},
      {"equal in value",
       {dec("13.900000"), dec("4"), dec("20"), 5},
       op(PriceChange::Set, "13.9"),
       "",
       "",
       {},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto line = plan_line(c.input, c.op);
    ASSERT_TRUE(line) << c.name << ": " << line.error();
    // The last row has 13.900000 against 13.9: equal values at different scales must not produce a
    // line.
    if (std::string(c.after).empty()) {
      EXPECT_FALSE(*line) << c.name;
      continue;
    }
    ASSERT_TRUE(*line) << c.name;
    // The result has two layers, first whether the arithmetic succeeded and then whether there is
    // a line, hence the two dereferences after the two assertions.
    const PlannedLine& l = **line;
    EXPECT_EQ(l.product_id, c.input.product_id) << c.name;
    // The old price is brought to six decimals even when the input had fewer, such as "12".
    EXPECT_EQ(l.old_price.scale(), 6u) << c.name;
    EXPECT_EQ(l.new_price.to_string(), c.after) << c.name;
    EXPECT_EQ(l.new_price_ttc.to_string(), c.after_ttc) << c.name;
    EXPECT_EQ(l.alerts, c.alerts) << c.name;
    ASSERT_EQ(l.margin.has_value(), c.margin.has_value()) << c.name;
    if (c.margin) {
      EXPECT_EQ(l.margin->to_string(), *c.margin) << c.name;
    }
  }
}

TEST(PriceRules, ArithmeticOutOfRangeIsAnErrorNotACrash) {
  const PriceInput huge{dec("79228162514264337593543950335"), dec("0"), dec("20"), 1};
  // The message names no product at this level; plan_prices puts the id in front of it.
  EXPECT_EQ(plan_line(huge, op(PriceChange::Percent, "10")).error(), "calcul de prix hors limites");
  // A Ttc price has to be converted back with a rate of -100 %, and that error passes through
  // plan_line.
  const PriceInput no_rate{dec("10"), dec("0"), dec("-100"), 1};
  EXPECT_FALSE(plan_line(no_rate, op(PriceChange::Set, "5", Base::Ttc)));
}

TEST(PriceRules, AlertNames) {
  // Pins the names under which alerts are written, in snake case, unlike the camel case of the
  // operation fields.
  EXPECT_EQ(tavo_base::json::write(
                std::vector<Alert>{Alert::NotPositive, Alert::BelowCost, Alert::BigChange, Alert::RaisedToFloor}),
            R"(["not_positive","below_cost","big_change","raised_to_floor"])");
}

}  // namespace
}  // namespace tavo_core::price
