#pragma once
// The price rules: how a price operation moves one product's price without
// tax, how the result is rounded (to the cent or to a commercial ending,
// on the price with or without tax), the minimum-margin floor and the
// alerts a risky new price raises. Exact decimal arithmetic throughout.
//
// Every function fails with a French message, never by stopping, when the
// arithmetic leaves the decimal range or a tax rate of -100 % leaves no
// price without tax.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/decimal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_core/price_op.hpp"

namespace tavo_core::price {

using tavo_base::Decimal;

template <class T>
using PriceResult = std::expected<T, std::string>;

// The message of arithmetic that leaves the decimal range.
inline constexpr std::string_view kOutOfRange = "calcul de prix hors limites";

// In the order they are raised on a line; written by their JSON names
// "not_positive", "below_cost", "big_change", "raised_to_floor".
enum class Alert { NotPositive, BelowCost, BigChange, RaisedToFloor };
const tavo_base::json::Kind& tavo_json_kind(const Alert*);

// One product as the price planner sees it.
struct PriceInput {
  Decimal price;     // current price without tax
  Decimal cost;      // cost price without tax
  Decimal tax_rate;  // percent: 20 is 20 %
  std::uint64_t product_id = 0;
};

// The new price of one product. Prices carry 6 decimals.
struct PlannedLine {
  std::vector<Alert> alerts;
  std::uint64_t product_id = 0;
  Decimal old_price;
  Decimal new_price;
  Decimal new_price_ttc;
  std::optional<Decimal> margin;  // percent of the new price, at most 1 decimal; none when not positive

  bool has(Alert alert) const;
};

// The price moved by the operation, not rounded.
PriceResult<Decimal> apply(const Decimal& price, const PriceOp& op);
// Price with tax → without tax, and back; both to 6 decimals half-even.
PriceResult<Decimal> to_ht(const Decimal& price_ttc, const Decimal& rate);
PriceResult<Decimal> to_ttc(const Decimal& price_ht, const Decimal& rate);
// To the cent (half away from zero), or up to the next x,90 / x,99.
PriceResult<Decimal> round_to(const Decimal& price, Rounding rounding);
// The value with exactly 6 decimals, a dropped midpoint going away from
// zero: how old prices and prices with tax are written.
PriceResult<Decimal> six_places(const Decimal& value);

// The planned line, or nothing when the price would not change in value.
PriceResult<std::optional<PlannedLine>> plan_line(const PriceInput& input, const PriceOp& op);

}  // namespace tavo_core::price
