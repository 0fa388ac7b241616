// "catalog_query", "catalog_positions", "catalog_selection", "category_tree".
// Declared in tavo_app_lib::catalog (catalog::catalog_query) and tavo_app_lib::bulk (the others).

#include "grid/grid.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;
using tavo_core::AppError;

namespace bulk {

const json::Kind& tavo_json_kind(const Selection*) {
  static const json::Record<Selection> kind{
      "Selection",
      json::field("ids", &Selection::ids),
      json::field("hidden", &Selection::hidden),
      json::field("stats", &Selection::stats),
  };
  return kind;
}

std::expected<Positions, AppError> catalog_positions(const catalog::Current& current,
                                                     const tavo_store::GridQuery& query,
                                                     const std::vector<std::uint64_t>& ids) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  return (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.positions(query, ids); });
}

std::expected<Selection, AppError> catalog_selection(const catalog::Current& current,
                                                     const tavo_store::GridQuery& query, const args::Ranges& ranges,
                                                     std::vector<std::uint64_t> hidden) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // One lock for the ids and their statistics: both come from one state of
  // the cache.
  return (*session)->catalog_store->with([&](tavo_store::Store& store) -> std::expected<Selection, AppError> {
    // Ranges past the last row select nothing and cost a query each: they
    // are left out. The page sends one range per block of selected rows, so
    // never more ranges than the cache has products.
    auto products = store.count();
    if (!products) return std::unexpected(products.error());
    args::Ranges selecting;
    for (const auto& range : ranges) {
      if (range.first < std::min(range.second, *products)) selecting.push_back(range);
    }
    if (selecting.size() > *products) {
      return std::unexpected(AppError::validation("sélection : plus de plages que de produits"));
    }
    auto selection = store.selection_at(query, selecting, hidden);
    if (!selection) return std::unexpected(selection.error());
    return Selection{std::move(selection->ids), std::move(hidden), std::move(selection->stats)};
  });
}

std::expected<std::vector<tavo_store::CategoryNode>, AppError> category_tree(const catalog::Current& current,
                                                                             const std::vector<std::uint64_t>& ids) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  return (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.category_tree(ids); });
}

}  // namespace bulk

namespace catalog {

std::expected<tavo_store::GridPage, AppError> catalog_query(const Current& current,
                                                            const tavo_store::GridQuery& query) {
  auto open = session(current);
  if (!open) return std::unexpected(open.error());
  return (*open)->catalog_store->with([&](tavo_store::Store& store) { return store.query(query); });
}

}  // namespace catalog

}  // namespace tavo_app_lib
