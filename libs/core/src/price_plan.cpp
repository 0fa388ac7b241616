/*
 * Runs plan_line over a list of products and gathers the results into one plan: lines to show,
 * changes to write, a counter for each alert and the average change. Unchanged products are left
 * out, and the first product that fails ends the whole plan with an error naming its id.
 */
#include "tavo_core/price_plan.hpp"

#include <algorithm>
#include <string>

namespace tavo_core::price {

namespace {

std::string refused(std::uint64_t id, std::string_view why) {
  return "produit " + std::to_string(id) + " : " + std::string(why);
}

void count(PricePlan& plan, Alert alert) {
  switch (alert) {
    case Alert::NotPositive: ++plan.not_positive; break;
    case Alert::BelowCost: ++plan.below_cost; break;
    case Alert::BigChange: ++plan.big_change; break;
    case Alert::RaisedToFloor: ++plan.raised_to_floor; break;
  }
}

}  // namespace

PriceResult<PricePlan> plan_prices(std::span<const tavo_store::Snapshot> products, const PriceOp& op) {
  PricePlan plan;
  Decimal change_sum;
  const Decimal hundred = Decimal::from_int(100);
  for (std::size_t at = 0; at < products.size(); ++at) {
    const tavo_store::Snapshot& product = products[at];
    auto planned = plan_line({product.price, product.wholesale_price, product.tax_rate, product.id}, op);
    if (!planned) return std::unexpected(refused(product.id, planned.error()));
    if (!*planned) continue;
    PlannedLine& line = **planned;
    for (const Alert alert : line.alerts) count(plan, alert);
    // A line that is not positive stays visible in the plan with its alert but yields no change to
    // write. The change is built here because line is moved away below.
    if (!line.has(Alert::NotPositive)) {
      plan.changes.push_back({product.id, "price", line.old_price.to_string(), line.new_price.to_string()});
      if (!line.old_price.is_zero()) {
        const auto moved = line.new_price.checked_sub(line.old_price);
        const auto scaled = moved ? moved->checked_mul(hundred) : std::nullopt;
        const auto share = scaled ? scaled->checked_div(line.old_price) : std::nullopt;
        const auto sum = share ? change_sum.checked_add(*share) : std::nullopt;
        if (!sum) return std::unexpected(refused(product.id, kOutOfRange));
        // The shares keep their sign, so +10 % and -10 % average to 0. A change from a zero price
        // adds nothing to the sum but still counts in the divisor.
        change_sum = *sum;
      }
    }
    plan.lines.push_back({at, std::move(line)});
  }

  // Brings lines with alerts to the front and keeps the input order within both groups.
  // plan.changes is not reordered, so positions in the two lists do not correspond; priced lines
  // keep their product's index instead.
  std::stable_partition(plan.lines.begin(), plan.lines.end(),
                        [](const PricedProduct& priced) { return !priced.line.alerts.empty(); });
  if (!plan.changes.empty()) {
    // A divisor of one or more never overflows the quotient.
    const auto average = change_sum.checked_div(Decimal::from_uint(plan.changes.size()));
    plan.average_change = average.value_or(Decimal()).round(1);
  }
  return plan;
}

}  // namespace tavo_core::price
