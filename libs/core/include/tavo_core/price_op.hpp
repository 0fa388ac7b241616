#pragma once
// The price change that price_preview applies to the selected products.

#include <optional>

#include "tavo_base/decimal.hpp"
#include "tavo_base/json.hpp"

namespace tavo_core::price {

enum class PriceChange { Percent, Amount, Set };  // "percent", "amount", "set"
enum class Base { Ht, Ttc };                      // "ht", "ttc"
enum class Rounding { Cent, X90, X99 };           // "cent", "x90", "x99"

struct PriceOp {
  PriceChange change = PriceChange::Percent;
  // A percentage for Percent, an amount for Amount, the new price for Set.
  tavo_base::Decimal value;
  Base base = Base::Ht;
  Rounding rounding = Rounding::Cent;
  // Lowest margin in percent below which a new price is raised; "" and null
  // mean no floor.
  std::optional<tavo_base::Decimal> margin_floor;
};

const tavo_base::json::Kind& tavo_json_kind(const PriceChange*);
const tavo_base::json::Kind& tavo_json_kind(const Base*);
const tavo_base::json::Kind& tavo_json_kind(const Rounding*);
const tavo_base::json::Kind& tavo_json_kind(const PriceOp*);

}  // namespace tavo_core::price
