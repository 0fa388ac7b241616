#pragma once
// How one product's (or combination's) active flag, stock and value fields
// change under a field operation. Pure functions: the previews read the
// current values from the catalog cache and decide with these.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/field_ops.hpp"

namespace tavo_core::fields {

// "Référence", "EAN13", "Poids", "Prix d'achat HT": the field as the user
// reads it in labels and messages.
std::string_view label(ValueField field);

// The typed value as it will be written, or a French message saying why it
// cannot be: references trimmed and checked, EAN-13 codes of at most 13
// digits, weights and cost prices as non-negative numbers with 6 decimals.
std::expected<std::string, std::string> normalize(ValueField field, std::string_view raw);

struct StockPlan {
  bool changed = false;
  std::int64_t quantity = 0;

  bool operator==(const StockPlan&) const = default;
};

// The quantity after the operation; additions saturate at the limits of the
// signed 64-bit range rather than wrap.
StockPlan plan_stock(std::int64_t current, const StockOp& op);

// The text to write when the item changes, nothing when it is left alone.
// `planned` is a text that normalize produced. Number fields compare by
// value (12.5 equals 12.500000); with `only_if_empty` a zero weight or cost
// counts as empty.
std::optional<std::string> plan_set_value(ValueField field, std::string_view current, std::string_view planned,
                                          bool only_if_empty);

}  // namespace tavo_core::fields
