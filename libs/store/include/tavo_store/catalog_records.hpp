#pragma once
// What the catalog cache answers: grid rows and pages, selection totals,
// category counts, the stock report, and the planners' snapshots. The
// records written to the page carry JSON hooks (keys in declaration order).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_base/decimal.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_store {

// One product row of the grid; prices are the cached decimal texts as
// stored.
struct GridRow {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  std::string category;  // the default category's name
  std::string price;
  std::string price_ttc;
  std::string wholesale_price;
  std::optional<std::string> margin;  // none when the price is zero
  std::int64_t quantity = 0;
  std::string ean13;
  bool active = false;
  std::uint64_t image_id = 0;

  bool operator==(const GridRow&) const = default;
};

// The matching products' count and one page of them, in the query's order.
struct GridPage {
  std::uint64_t total = 0;
  std::vector<GridRow> rows;

  bool operator==(const GridPage&) const = default;
};

// Totals over the distinct cached products of a selection. The prices are
// exact decimal texts rounded to two places ("0" for an empty selection).
struct SelectionStats {
  std::uint64_t count = 0;
  std::string sum_price = "0";
  std::string avg_price = "0";
  std::int64_t sum_stock = 0;

  bool operator==(const SelectionStats&) const = default;
};

// The ids a grid selection holds, in the order the grid gives them
// (repeats kept), with the totals of the distinct products among them.
struct RangeSelection {
  std::vector<std::uint64_t> ids;
  SelectionStats stats;

  bool operator==(const RangeSelection&) const = default;
};

// Where the given products stand under a query: their 0-based rows,
// ascending, and the given ids it does not show (in the given order).
struct RowPositions {
  std::vector<std::uint64_t> positions;
  std::vector<std::uint64_t> hidden;

  bool operator==(const RowPositions&) const = default;
};

// One cached category with its product counts. Both counts go through the
// product-category links, so a product counts in every category it is in.
struct CategoryNode {
  std::uint64_t id = 0;
  std::uint64_t parent_id = 0;  // 0 at the top
  std::string name;
  std::uint32_t depth = 0;
  bool active = false;
  bool is_root = false;
  std::uint64_t selected = 0;  // products of the given selection
  std::uint32_t position = 0;
  std::uint64_t products = 0;  // all products

  bool operator==(const CategoryNode&) const = default;
};

// One line of the stock report. The values are SQLite's floating-point
// sums (a non-finite one is written null).
struct StockLine {
  std::string label;
  std::uint64_t products = 0;
  std::uint64_t active = 0;
  std::int64_t units = 0;
  double value_cost = 0;
  double value_retail = 0;
  std::uint64_t out_of_stock = 0;
  std::uint64_t negative = 0;
  std::uint64_t no_cost = 0;

  bool operator==(const StockLine&) const = default;
};

struct StockReport {
  StockLine total;
  std::vector<StockLine> by_category;

  bool operator==(const StockReport&) const = default;
};

// A cached product's current values, as the planners compare them with
// their new values. Unreadable decimals read as 0.
struct Snapshot {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  tavo_base::Decimal price;
  tavo_base::Decimal wholesale_price;
  tavo_base::Decimal tax_rate;
  std::int64_t quantity = 0;
  bool active = false;
  std::uint64_t category_id = 0;
  std::string ean13;
  std::string weight;                       // as cached, not converted
  std::vector<std::uint64_t> category_ids;  // ascending

  bool operator==(const Snapshot&) const = default;
};

// A cached product carrying a given EAN-13 code.
struct EanOwner {
  std::uint64_t id = 0;
  std::string reference;

  bool operator==(const EanOwner&) const = default;
};

// A cached product carrying one of several EAN-13 codes.
struct EanUse {
  std::string ean;
  EanOwner owner;

  bool operator==(const EanUse&) const = default;
};

const tavo_base::json::Kind& tavo_json_kind(const GridRow*);
const tavo_base::json::Kind& tavo_json_kind(const GridPage*);
const tavo_base::json::Kind& tavo_json_kind(const SelectionStats*);
const tavo_base::json::Kind& tavo_json_kind(const RowPositions*);
const tavo_base::json::Kind& tavo_json_kind(const CategoryNode*);
const tavo_base::json::Kind& tavo_json_kind(const StockLine*);
const tavo_base::json::Kind& tavo_json_kind(const StockReport*);

}  // namespace tavo_store
