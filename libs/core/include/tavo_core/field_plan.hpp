#pragma once
// What a field operation changes on a selection of cached products: the
// active flag, the stock or one value field of each, decided from the
// products' snapshots alone. The field preview reads the snapshots, turns
// these changes into its lines and its pending plan.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tavo_core/field_ops.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_core::fields {

struct ProductChange {
  std::size_t at = 0;  // the changed product's position among the snapshots given
  tavo_store::journal::Change change;

  bool operator==(const ProductChange&) const = default;
};

struct ProductPlan {
  std::vector<ProductChange> changes;  // in snapshot order, one per product that changes
  std::uint64_t negative = 0;          // stock changes that end below zero

  bool operator==(const ProductPlan&) const = default;
};

// "active" changes, old and new "true" or "false".
ProductPlan plan_active(std::span<const tavo_store::Snapshot> products, bool active);
// "quantity" changes in decimal, by plan_stock.
ProductPlan plan_quantities(std::span<const tavo_store::Snapshot> products, const StockOp& op);
// Changes named by the field's JSON name, by plan_set_value, from the cached
// text (the cost price with its cached scale) to `planned`, a text that
// normalize produced (or the empty text when it refused the value).
ProductPlan plan_values(std::span<const tavo_store::Snapshot> products, const SetValueOp& op, std::string_view planned);

}  // namespace tavo_core::fields
