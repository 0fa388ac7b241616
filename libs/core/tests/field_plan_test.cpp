/*
 * Runs the bulk planners over a list of in-memory snapshots and checks which products change, from
 * which old text to which new one, and how many would end below zero. A plan entry pairs the index
 * of the product in the input list with a Change holding its id, field name and both texts.
 * Products already at the target get no entry, so positions in the plan and in the input differ.
 */
#include "tavo_core/field_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo_core::fields {
namespace {

using tavo_store::Snapshot;
using tavo_store::journal::Change;

// Ids in these tests start at 1 and indexes at 0, so an entry that mixed up the two would not
// match: product 2 sits at index 1.
Snapshot snapshot(std::uint64_t id, std::int64_t quantity, bool active = true) {
  Snapshot out;
  out.id = id;
  out.reference = "REF-" + std::to_string(id);
  out.quantity = quantity;
  out.active = active;
  out.weight = "0.500000";
  return out;
}

TEST(FieldPlan, ActiveAndStockChangeOnlyWhatMoves) {
  const std::vector<Snapshot> products = {snapshot(1, 3), snapshot(2, 10, false), snapshot(3, -1)};

  // Only product 2 is inactive, so activating plans one change and deactivating plans two.
  EXPECT_EQ(plan_active(products, true), (ProductPlan{{{1, Change{2, "active", "false", "true"}}}, 0}));
  EXPECT_EQ(plan_active(products, false).changes.size(), 2u);

  // With the floor on, 3 - 5 = -2 and -1 - 5 = -6 both become 0, so none is counted as negative;
  // 10 - 5 = 5 is untouched by it.
  const ProductPlan floored = plan_quantities(products, {StockMode::Adjust, -5, true});
  EXPECT_EQ(floored, (ProductPlan{{{0, Change{1, "quantity", "3", "0"}},
                                   {1, Change{2, "quantity", "10", "5"}},
                                   {2, Change{3, "quantity", "-1", "0"}}},
                                  0}));
  const ProductPlan raw = plan_quantities(products, {StockMode::Adjust, -5, false});
  EXPECT_EQ(raw.negative, 2u);
  EXPECT_EQ(raw.changes[2].change.new_value, "-6");
  // A product already at the set quantity is left alone.
  const ProductPlan set = plan_quantities(products, {StockMode::Set, 10, false});
  // Product 2 already holds 10 and is skipped, so the second change is the third product and its
  // index stays 2.
  EXPECT_EQ(set.changes.size(), 2u);
  EXPECT_EQ(set.changes[1].at, 2u);
}

TEST(FieldPlan, ValuesCompareWithTheCachedText) {
  std::vector<Snapshot> products = {snapshot(1, 0), snapshot(2, 0), snapshot(3, 0)};
  products[0].weight = "2.5";
  products[0].wholesale_price = tavo_base::Decimal::parse("5.00").value();
  products[1].wholesale_price = tavo_base::Decimal::parse("0.000000").value();
  products[1].reference = "";
  products[2].reference = "  ";
  products[2].wholesale_price = tavo_base::Decimal::parse("3.20").value();

  // The operation carries the text as typed, "2,5"; the last argument is its normalised form, and
  // that is what gets planned. Product 1 holds "2.5", equal as a number, and gets no change.
  const ProductPlan weight = plan_values(products, {ValueField::Weight, "2,5", false}, "2.500000");
  EXPECT_EQ(
      weight,
      (ProductPlan{{{1, Change{2, "weight", "0.500000", "2.500000"}}, {2, Change{3, "weight", "0.500000", "2.500000"}}},
                   0}));
  // The cost keeps its cached scale on the old side; a zero cost is empty.
  EXPECT_EQ(plan_values(products, {ValueField::WholesalePrice, "7", true}, "7.000000").changes,
            (std::vector<ProductChange>{{1, Change{2, "wholesalePrice", "0.000000", "7.000000"}}}));
  EXPECT_EQ(plan_values(products, {ValueField::WholesalePrice, "7", false}, "7.000000").changes.back().change.old_value,
            "3.20");
  // A reference made of spaces counts as empty, yet its old value is recorded with the spaces in
  // place.
  EXPECT_EQ(
      plan_values(products, {ValueField::Reference, " N-1 ", true}, "N-1").changes,
      (std::vector<ProductChange>{{1, Change{2, "reference", "", "N-1"}}, {2, Change{3, "reference", "  ", "N-1"}}}));
}

}  // namespace
}  // namespace tavo_core::fields
