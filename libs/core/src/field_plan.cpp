/*
 * Compares products with a requested operation and lists the changes it would make, without
 * touching the products. Each of the three planners skips products that would stay the same and
 * records old and new values as text. A change is stored with the product's index in the input
 * span, so that span must keep its order for the index to be of use.
 */
#include "tavo_core/field_plan.hpp"

#include <string>

#include "tavo_core/fields.hpp"

namespace tavo_core::fields {

namespace {

using tavo_store::Snapshot;
using tavo_store::journal::Change;

std::string bool_text(bool value) { return value ? "true" : "false"; }

// The value field's current text as the change records it.
std::string current_value(const Snapshot& snapshot, ValueField field) {
  switch (field) {
    case ValueField::Reference: return snapshot.reference;
    case ValueField::Ean13: return snapshot.ean13;
    case ValueField::Weight: return snapshot.weight;
    case ValueField::WholesalePrice: return snapshot.wholesale_price.to_string();
  }
  return {};
}

}  // namespace

ProductPlan plan_active(std::span<const Snapshot> products, bool active) {
  ProductPlan plan;
  for (std::size_t at = 0; at < products.size(); ++at) {
    const Snapshot& product = products[at];
    if (product.active == active) continue;
    plan.changes.push_back({at, Change{product.id, "active", bool_text(product.active), bool_text(active)}});
  }
  return plan;
}

// plan_stock decides the new quantity and whether it counts as a change.
ProductPlan plan_quantities(std::span<const Snapshot> products, const StockOp& op) {
  ProductPlan plan;
  for (std::size_t at = 0; at < products.size(); ++at) {
    const Snapshot& product = products[at];
    const StockPlan planned = plan_stock(product.quantity, op);
    if (!planned.changed) continue;
    plan.changes.push_back(
        {at, Change{product.id, "quantity", std::to_string(product.quantity), std::to_string(planned.quantity)}});
    // Counts only products this operation changes; one already negative and left alone is not
    // included.
    if (planned.quantity < 0) ++plan.negative;
  }
  return plan;
}

// The same planned text is offered for every product; op supplies the field and the only-if-empty
// rule, and its own value is not read here.
ProductPlan plan_values(std::span<const Snapshot> products, const SetValueOp& op, std::string_view planned) {
  ProductPlan plan;
  const std::string field(tavo_base::json::enum_name(op.field));
  for (std::size_t at = 0; at < products.size(); ++at) {
    const Snapshot& product = products[at];
    std::string before = current_value(product, op.field);
    if (auto after = plan_set_value(op.field, before, planned, op.only_if_empty)) {
      // before is moved only now, after plan_set_value has read it.
      plan.changes.push_back({at, Change{product.id, field, std::move(before), std::move(*after)}});
    }
  }
  return plan;
}

}  // namespace tavo_core::fields
