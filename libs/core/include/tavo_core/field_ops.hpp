#pragma once
// The stock and value operations shared by the product field edits and the
// combination edits.

#include <cstdint>
#include <string>

#include "tavo_base/json.hpp"

namespace tavo_core::fields {

enum class StockMode { Set, Adjust };                                // "set", "adjust"
enum class ValueField { Reference, Ean13, Weight, WholesalePrice };  // "reference", "ean13", "weight", "wholesalePrice"

struct StockOp {
  StockMode mode = StockMode::Set;
  // The new quantity (Set) or the change (Adjust, held within the signed range).
  std::int64_t value = 0;
  bool floor_zero = false;  // a new quantity below zero becomes 0
};

struct SetValueOp {
  ValueField field = ValueField::Reference;
  std::string value;  // validated and normalised by the field's planner
  // Only items whose current value is empty (zero for weight and purchase
  // price) are changed.
  bool only_if_empty = false;
};

const tavo_base::json::Kind& tavo_json_kind(const StockMode*);
const tavo_base::json::Kind& tavo_json_kind(const ValueField*);
const tavo_base::json::Kind& tavo_json_kind(const StockOp*);
const tavo_base::json::Kind& tavo_json_kind(const SetValueOp*);

}  // namespace tavo_core::fields
