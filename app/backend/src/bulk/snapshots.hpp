#pragma once
// The planners' read of the selected products from the catalog cache.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_store/catalog_records.hpp"

namespace tavo_app_lib::catalog {
struct Session;
}

namespace tavo_app_lib::bulk {

// The cached products among `ids`, each once, ascending id, read under the
// catalog cache's lock. A product selected twice is planned once: a plan
// never holds two changes of one field of one product.
std::expected<std::vector<tavo_store::Snapshot>, tavo_core::AppError> read_snapshots(
    catalog::Session& session, std::span<const std::uint64_t> ids);

}  // namespace tavo_app_lib::bulk
