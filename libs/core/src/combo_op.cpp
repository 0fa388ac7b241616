/*
 * Describes the JSON form of the operations on a combination, one tagged variant for each kind of
 * change.
 */
#include "tavo_core/combo_op.hpp"

namespace tavo_core::combos {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const ImpactChange*) {
  static const json::UnitEnum<ImpactChange> kind{json::TypeName{"ImpactChange"}, {"set", "amount", "percent"}};
  return kind;
}

// Only impact lists its fields here. plan_combo tests the same alternatives, and its last branch
// takes whatever is not stock, impact or value, so a new variant needs its own branch there.
const json::Kind& tavo_json_kind(const ComboOp*) {
  static const json::Tagged<ComboOp> kind{
      "ComboOp", json::variant<ComboOp::Stock>("stock"),
      json::variant<ComboOp::Impact>("impact", json::field("change", &ComboOp::Impact::change),
                                     json::field("value", &ComboOp::Impact::value)),
      json::variant<ComboOp::Value>("value"), json::variant<ComboOp::Default>("default")};
  return kind;
}

}  // namespace tavo_core::combos
