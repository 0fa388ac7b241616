/*
 * Describes the JSON form of the stock and field operations that the planning functions take as
 * input.
 */
#include "tavo_core/field_ops.hpp"

namespace tavo_core::fields {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const StockMode*) {
  static const json::UnitEnum<StockMode> kind{json::TypeName{"StockMode"}, {"set", "adjust"}};
  return kind;
}

// plan_values also writes these names into its changes through enum_name, so renaming one alters
// the recorded field name as well as the accepted input.
const json::Kind& tavo_json_kind(const ValueField*) {
  static const json::UnitEnum<ValueField> kind{json::TypeName{"ValueField"},
                                               {"reference", "ean13", "weight", "wholesalePrice"}};
  return kind;
}

const json::Kind& tavo_json_kind(const StockOp*) {
  static const json::Record<StockOp> kind{"StockOp", json::field("mode", &StockOp::mode),
                                          json::field("value", &StockOp::value),
                                          json::field("floorZero", &StockOp::floor_zero)};
  return kind;
}

// onlyIfEmpty may be left out of the input, unlike field and value.
const json::Kind& tavo_json_kind(const SetValueOp*) {
  static const json::Record<SetValueOp> kind{"SetValueOp", json::field("field", &SetValueOp::field),
                                             json::field("value", &SetValueOp::value),
                                             json::defaulted("onlyIfEmpty", &SetValueOp::only_if_empty)};
  return kind;
}

}  // namespace tavo_core::fields
