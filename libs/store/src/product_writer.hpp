#pragma once
// The one writer of product rows and their category links, for the live
// cache and for a rebuild. It computes the two derived columns (price with
// tax, margin) and opens no transaction of its own: its callers do.

#include <span>

#include "tavo_connector/catalog_records.hpp"
#include "tavo_store/store.hpp"

namespace tavo_store::detail {

enum class WriteMode {
  // A rebuild's pages into a new file: plain inserts (no trigger fills the
  // full-text index there: the rebuild does); an id already written is an
  // error.
  append,
  // Rows the shop sends back to the live cache: a new id is inserted; a
  // cached one is compared column by column and only what differs is
  // updated, so that a price written back leaves the indexed words and the
  // category links untouched.
  upsert,
};

// The derived columns of a row: its price with tax and its margin (none
// for a zero price); out of the decimal range, an error naming the product.
StoreResult<std::string> price_ttc_text(const ProductRow& row);
StoreResult<std::optional<std::string>> margin_text(const ProductRow& row);

StoreResult<void> write_products(sqlite::Database& db, std::span<const ProductRow> rows, WriteMode mode);

}  // namespace tavo_store::detail
