/*
 * Plans one price operation over a list of products and checks the lines to show, the changes to
 * write, the alert counters and the average change. Lines with alerts are moved ahead of the
 * others, while the list of changes still starts with the first input product. Arithmetic that
 * fails for a product fails the whole plan.
 */
#include "tavo_core/price_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo_core::price {
namespace {

using tavo_store::Snapshot;
using tavo_store::journal::Change;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// Cost 4, tax 20 %, like the catalog fixtures.
Snapshot priced(std::uint64_t id, std::string_view price) {
  Snapshot out;
  out.id = id;
  out.price = dec(price);
  out.wholesale_price = dec("4.000000");
  out.tax_rate = dec("20.000");
  return out;
}

// Reduces the lines to their product ids, so that their order can be compared in one go.
std::vector<std::uint64_t> line_ids(const PricePlan& plan) {
  std::vector<std::uint64_t> ids;
  for (const PricedProduct& priced : plan.lines) ids.push_back(priced.line.product_id);
  return ids;
}

TEST(PricePlan, AlertsFirstCountedAndAveraged) {
  const std::vector<Snapshot> products = {priced(1, "10.000000"), priced(2, "2.000000"), priced(4, "0.000000"),
                                          priced(5, "1.000000")};
  // Adding 1 gives 11, 3, 1 and 2 against a cost of 4, so three products fall below cost and only
  // product 1 has no alert. The rises are 10 %, 50 % and 100 %; just the last counts as big, since
  // exactly 50 % does not.
  const auto plan = plan_prices(products, {PriceChange::Amount, dec("1"), Base::Ht, Rounding::Cent, std::nullopt});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(line_ids(*plan), (std::vector<std::uint64_t>{2, 4, 5, 1}));
  EXPECT_EQ(plan->lines[0].at, 1u);
  EXPECT_EQ(plan->below_cost, 3u);
  EXPECT_EQ(plan->big_change, 1u);
  EXPECT_EQ(plan->not_positive, 0u);
  // (10 + 50 + 100) / 4: the product priced 0 counts in the divisor only.
  EXPECT_EQ(plan->average_change.to_string(), "40");
  ASSERT_EQ(plan->changes.size(), 4u);
  EXPECT_EQ(plan->changes[0], (Change{1, "price", "10.000000", "11.000000"}));

  // Prices that would fall to zero or below are counted and shown, never written.
  const auto down = plan_prices(products, {PriceChange::Amount, dec("-12"), Base::Ht, Rounding::Cent, std::nullopt});
  ASSERT_TRUE(down);
  EXPECT_EQ(down->not_positive, 4u);
  EXPECT_EQ(down->lines.size(), 4u);
  EXPECT_TRUE(down->changes.empty());

  // A product already at the set price is no line.
  const auto same = plan_prices(products, {PriceChange::Set, dec("10"), Base::Ht, Rounding::Cent, std::nullopt});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->lines.size(), 3u);
}

TEST(PricePlan, ArithmeticOutOfRangeNamesTheProduct) {
  // Both products overflow with this percentage, and the error names the first in the list.
  const std::vector<Snapshot> products = {priced(3, "10.000000"), priced(9, "10.000000")};
  const PriceOp huge{PriceChange::Percent, dec("79228162514264337593543950335"), Base::Ht, Rounding::Cent,
                     std::nullopt};
  EXPECT_EQ(plan_prices(products, huge).error(), "produit 3 : calcul de prix hors limites");
}

}  // namespace
}  // namespace tavo_core::price
