#pragma once
// The operation of field_preview, tagged by "kind".
// Declared in tavo_app_lib::bulk, beside the preview that reads it.

#include <variant>

#include "tavo_base/json.hpp"
#include "tavo_core/field_ops.hpp"

namespace tavo_app_lib::bulk {

struct FieldOp {
  struct Active {  // "active": set the active flag
    bool active;
  };
  using Stock = tavo_core::fields::StockOp;     // "stock"
  using Value = tavo_core::fields::SetValueOp;  // "value"
  std::variant<Active, Stock, Value> variant;
};

const tavo_base::json::Kind& tavo_json_kind(const FieldOp*);

}  // namespace tavo_app_lib::bulk
