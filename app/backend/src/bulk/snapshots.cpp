/*
 * Reads the selected products from the catalog cache in one call, after sorting the ids and
 * dropping repeats, so that planners meet each product once.
 */
#include "bulk/snapshots.hpp"

#include "bulk/distinct_ids.hpp"
#include "catalog/catalog.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::bulk {

std::expected<std::vector<tavo_store::Snapshot>, tavo_core::AppError> read_snapshots(
    catalog::Session& session, std::span<const std::uint64_t> ids) {
  const std::vector<std::uint64_t> distinct = sorted_distinct_ids(ids);
  return session.catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(distinct); });
}

}  // namespace tavo_app_lib::bulk
