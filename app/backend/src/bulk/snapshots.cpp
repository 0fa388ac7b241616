#include "tavo_app_lib/snapshots.hpp"

#include <algorithm>

#include "tavo_app_lib/catalog.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::bulk {

std::expected<std::vector<tavo_store::Snapshot>, tavo_core::AppError> read_snapshots(
    catalog::Session& session, std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> distinct(ids.begin(), ids.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return session.catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(distinct); });
}

}  // namespace tavo_app_lib::bulk
