#pragma once
// The catalog grid as a semicolon-separated file for a spreadsheet: the rows
// of the grid's query (or of a selection within it), the visible columns in
// the grid's order, decimal commas, "1"/"0" flags.
// Declared in tavo_app_lib::import (import::catalog_export), kept with the other files.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/grid_query.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::import {

// The file's text (without its byte-order mark): a header line of the known
// columns' titles, then one line per row; unknown keys are left out, a key
// given twice is written twice, every line ends with CR LF.
std::string catalog_csv(std::span<const tavo_store::GridRow> rows, std::span<const std::string> columns);

// Writes "catalogue-{seconds}.csv" into the Downloads folder and returns
// its path. Empty `ids`: every row of the query; else the rows of the query
// whose id is in `ids`, in the query's order.
std::expected<std::string, tavo_core::AppError> catalog_export(Host& host, const catalog::Current& current,
                                                               tavo_store::GridQuery query,
                                                               std::span<const std::uint64_t> ids,
                                                               std::span<const std::string> columns);

}  // namespace tavo_app_lib::import
