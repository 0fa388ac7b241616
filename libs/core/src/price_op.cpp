/*
 * Describes the price operation and its three enumerations to the JSON layer. Each tavo_json_kind
 * overload is picked by its pointer type alone, since the unnamed pointer is never read, and
 * returns a static description built on the first call.
 */
#include "tavo_core/price_op.hpp"

namespace tavo_core::price {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const PriceChange*) {
  static const json::UnitEnum<PriceChange> kind{json::TypeName{"PriceChange"}, {"percent", "amount", "set"}};
  return kind;
}

const json::Kind& tavo_json_kind(const Base*) {
  static const json::UnitEnum<Base> kind{json::TypeName{"PriceBase"}, {"ht", "ttc"}};
  return kind;
}

const json::Kind& tavo_json_kind(const Rounding*) {
  static const json::UnitEnum<Rounding> kind{json::TypeName{"Rounding"}, {"cent", "x90", "x99"}};
  return kind;
}

const json::Kind& tavo_json_kind(const PriceOp*) {
  // These member names are the JSON contract, so renaming one changes which texts can be read.
  // Only marginFloor is registered as defaulted.
  static const json::Record<PriceOp> kind{"PriceOp",
                                          json::field("change", &PriceOp::change),
                                          json::field("value", &PriceOp::value),
                                          json::field("base", &PriceOp::base),
                                          json::field("rounding", &PriceOp::rounding),
                                          json::defaulted("marginFloor", &PriceOp::margin_floor, json::decimal_text())};
  return kind;
}

}  // namespace tavo_core::price
