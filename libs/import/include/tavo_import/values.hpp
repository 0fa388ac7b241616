#pragma once
// Yes/no and numeric values as merchants type them in spreadsheet cells and
// grid cells ("oui", "Vrai", "1 234,56 €", "20 %"). Each answers a value or
// none; the caller words its own refusal.

#include <optional>
#include <string_view>

#include "tavo_base/decimal.hpp"

namespace tavo_import {

// true for 1, o, x, y, oui, yes, true, vrai, actif, active; false for the
// empty text, 0, n, no, non, faux, false, inactif, inactive (after trimming
// and lower-casing); none otherwise.
std::optional<bool> parse_bool(std::string_view text);

// A number with its decimals as written: trailing "€" then "%" dropped, white
// space (no-break spaces included) removed anywhere, the last of "," and "."
// taken as the decimal separator, scientific notation accepted. The percent
// sign is only dropped: "20 %" is 20.
std::optional<tavo_base::Decimal> parse_decimal(std::string_view text);

}  // namespace tavo_import
