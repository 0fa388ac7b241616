// "catalog_export": the grid's rows from the catalog cache into a CSV file.
// Declared in tavo_app_lib::import (import::catalog_export), kept with the other files.

#include "files/catalog_export.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "files/downloads.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::import {

namespace {

using tavo_store::GridRow;

enum class Column { Id, Reference, Name, Category, Price, PriceTtc, WholesalePrice, Margin, Quantity, Ean13, Active };

// Links the key the page sends, the title written in the header and the value that cell() switches
// on.
struct ColumnInfo {
  std::string_view key;
  std::string_view title;
  Column column;
};

// A new column needs an entry here and a case in cell(). The table's size is also the limit on
// requested columns, and its static lifetime lets find_column hand out pointers into it.
constexpr ColumnInfo kColumns[] = {
    {"id", "ID", Column::Id},
    {"reference", "Référence", Column::Reference},
    {"name", "Nom", Column::Name},
    {"category", "Catégorie par défaut", Column::Category},
    {"price", "Prix HT", Column::Price},
    {"priceTtc", "Prix TTC", Column::PriceTtc},
    {"wholesalePrice", "Prix d'achat HT", Column::WholesalePrice},
    {"margin", "Marge %", Column::Margin},
    {"quantity", "Stock", Column::Quantity},
    {"ean13", "EAN13", Column::Ean13},
    {"active", "Actif", Column::Active},
};

// Null for an unknown key, which callers use as a plain yes or no.
const ColumnInfo* find_column(std::string_view key) {
  for (const ColumnInfo& info : kColumns) {
    if (info.key == key) return &info;
  }
  return nullptr;
}

// A cached decimal as a French spreadsheet reads it: the digits as stored,
// the point turned into a comma.
std::string with_comma(std::string text) {
  // "12.50" becomes "12,50"; fields are separated by semicolons, so the comma needs no quotes.
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// Shop texts and decimals go through csv_field, while integers and flags cannot hold a separator
// and are written directly. A row without a margin gives an empty cell, so the cells after it stay
// under their titles.
std::string cell(const GridRow& row, Column column) {
  switch (column) {
    case Column::Id: return std::to_string(row.id);
    case Column::Reference: return csv_field(row.reference);
    case Column::Name: return csv_field(row.name);
    case Column::Category: return csv_field(row.category);
    case Column::Price: return csv_field(with_comma(row.price));
    case Column::PriceTtc: return csv_field(with_comma(row.price_ttc));
    case Column::WholesalePrice: return csv_field(with_comma(row.wholesale_price));
    case Column::Margin: return row.margin ? csv_field(with_comma(*row.margin)) : std::string();
    case Column::Quantity: return std::to_string(row.quantity);
    case Column::Ean13: return csv_field(row.ean13);
    case Column::Active: return row.active ? "1" : "0";
  }
  return {};
}

}  // namespace

// Keys are resolved once, and the header and rows then walk the same list, so every line has the
// same number of fields. Columns "id", "foo" and "price" give the header "ID;Prix HT" and rows
// such as "7;12,50".
std::string catalog_csv(std::span<const GridRow> rows, std::span<const std::string> columns) {
  std::vector<const ColumnInfo*> kept;
  for (const std::string& key : columns) {
    if (const ColumnInfo* info = find_column(key)) kept.push_back(info);
  }
  std::string out;
  for (std::size_t at = 0; at < kept.size(); ++at) {
    // Written before each field except the first, so no line ends with a stray empty column.
    if (at > 0) out += ';';
    out += kept[at]->title;
  }
  out += "\r\n";
  for (const GridRow& row : rows) {
    for (std::size_t at = 0; at < kept.size(); ++at) {
      if (at > 0) out += ';';
      out += cell(row, kept[at]->column);
    }
    out += "\r\n";
  }
  return out;
}

// The query decides which rows exist and their order; the ids can only narrow that result.
std::expected<std::string, tavo_core::AppError> catalog_export(Host& host, const catalog::Current& current,
                                                               tavo_store::GridQuery query,
                                                               std::span<const std::uint64_t> ids,
                                                               std::span<const std::string> columns) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // No grid shows a column twice: more columns than the table has is no
  // screen's request.
  if (std::count_if(columns.begin(), columns.end(), [](const std::string& key) { return find_column(key); }) >
      static_cast<std::ptrdiff_t>(std::size(kColumns))) {
    // Unknown keys are not counted but repeated ones are, so a twelfth known key is refused.
    return std::unexpected(
        tavo_core::AppError::validation("colonnes : " + std::to_string(std::size(kColumns)) + " au plus"));
  }
  auto page = (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.query_all(query); });
  if (!page) return std::unexpected(page.error());
  // A reference into the page, so the selection below filters the rows in place without copying
  // them.
  std::vector<GridRow>& rows = page->rows;
  if (!ids.empty()) {
    const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
    // erase_if keeps the remaining order: rows 5, 3, 9 with ids 9, 5, 12 leave 5, 9, and id 12 is
    // ignored.
    std::erase_if(rows, [&](const GridRow& row) { return !wanted.contains(row.id); });
  }
  const std::string text = catalog_csv(rows, columns);
  const std::string name = "catalogue-" + std::to_string(host.clock().unix_seconds()) + ".csv";
  return save_download(host, name, text);
}

}  // namespace tavo_app_lib::import
