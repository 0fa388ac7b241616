#pragma once
// The catalogue grid's commands: pages, positions of a selection, selection
// statistics and category counts, all read from the open shop's cache.
// Declared in tavo_app_lib::catalog (catalog::catalog_query) and tavo_app_lib::bulk (the others).

#include <cstdint>
#include <expected>
#include <vector>

#include "args/values.hpp"
#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/grid_query.hpp"

namespace tavo_app_lib {

namespace bulk {

using Positions = tavo_store::RowPositions;

struct Selection {
  std::vector<std::uint64_t> ids;
  std::vector<std::uint64_t> hidden;
  tavo_store::SelectionStats stats;
};
const tavo_base::json::Kind& tavo_json_kind(const Selection*);

std::expected<Positions, tavo_core::AppError> catalog_positions(const catalog::Current& current,
                                                                const tavo_store::GridQuery& query,
                                                                const std::vector<std::uint64_t>& ids);
std::expected<Selection, tavo_core::AppError> catalog_selection(const catalog::Current& current,
                                                                const tavo_store::GridQuery& query,
                                                                const args::Ranges& ranges,
                                                                std::vector<std::uint64_t> hidden);
std::expected<std::vector<tavo_store::CategoryNode>, tavo_core::AppError> category_tree(
    const catalog::Current& current, const std::vector<std::uint64_t>& ids);

}  // namespace bulk

namespace catalog {

std::expected<tavo_store::GridPage, tavo_core::AppError> catalog_query(const Current& current,
                                                                       const tavo_store::GridQuery& query);

}  // namespace catalog

}  // namespace tavo_app_lib
