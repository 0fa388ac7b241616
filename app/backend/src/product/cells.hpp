#pragma once
// Values typed or pasted into the catalog grid's cells (or saved from the
// product card), checked against their column's rules and planned as one
// "cells" plan.
// Declared in tavo_app_lib::cells (cells::cells_preview), kept with the product card.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "args/cells.hpp"
#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/decimal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::cells {

using tavo_core::AppError;

// One edited cell: accepted (`error` none, `before` and `after` the
// change's texts) or refused (`before` empty, `after` the trimmed value).
struct CellLine {
  std::uint64_t id = 0;
  std::string reference;
  std::string column;  // as sent: "priceTtc" stays "priceTtc"
  std::string before;
  std::string after;
  std::optional<std::string> error;

  bool operator==(const CellLine&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const CellLine*);

struct CellsPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t changed = 0;
  std::uint64_t unchanged = 0;  // skipped edits included
  std::uint64_t errors = 0;
  std::vector<CellLine> lines;  // refused first, then by product id
};
const tavo_base::json::Kind& tavo_json_kind(const CellsPreview*);

// Six decimals, half to even: 12.5 → "12.500000"; none when the value
// cannot hold six places.
std::optional<std::string> money(const tavo_base::Decimal& value);

std::expected<CellsPreview, AppError> cells_preview(const Host& host, const catalog::Current& current,
                                                    std::span<const CellEdit> edits);

}  // namespace tavo_app_lib::cells
