#pragma once
// The operation that combos_preview applies to the selected combinations;
// tagged by "kind" and kept, written back, as the pending plan's parameters.

#include <variant>

#include "tavo_base/decimal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_core/field_ops.hpp"

namespace tavo_core::combos {

enum class ImpactChange { Set, Amount, Percent };  // "set", "amount", "percent"

struct ComboOp {
  using Stock = fields::StockOp;  // "stock"
  struct Impact {                 // "impact"
    ImpactChange change;
    tavo_base::Decimal value;
  };
  using Value = fields::SetValueOp;  // "value"
  struct Default {};                 // "default": becomes the product's default combination
  std::variant<Stock, Impact, Value, Default> variant;
};

const tavo_base::json::Kind& tavo_json_kind(const ImpactChange*);
const tavo_base::json::Kind& tavo_json_kind(const ComboOp*);

}  // namespace tavo_core::combos
