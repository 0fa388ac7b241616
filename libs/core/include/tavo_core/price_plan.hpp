#pragma once
// What a price operation does to a selection of cached products: each
// product's planned line, the alerts counted, the prices to write and the
// mean change, decided from the products' snapshots alone. The price preview
// reads the snapshots, turns this into its lines and its pending plan.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tavo_core/price.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_core::price {

struct PricedProduct {
  std::size_t at = 0;  // the product's position among the snapshots given
  PlannedLine line;
};

struct PricePlan {
  // Every product whose price moves: those with alerts first, then the
  // others, each group in snapshot order.
  std::vector<PricedProduct> lines;
  // "price" changes in snapshot order; a price that would not be positive is
  // shown but never written.
  std::vector<tavo_store::journal::Change> changes;
  std::uint64_t not_positive = 0;
  std::uint64_t below_cost = 0;
  std::uint64_t big_change = 0;
  std::uint64_t raised_to_floor = 0;
  // The mean change of the written prices in percent, to 1 decimal; a
  // product priced 0 counts in the divisor only.
  Decimal average_change;
};

// Fails with "produit {id} : {why}" for the first product whose arithmetic
// leaves the decimal range.
PriceResult<PricePlan> plan_prices(std::span<const tavo_store::Snapshot> products, const PriceOp& op);

}  // namespace tavo_core::price
