#pragma once
// Shared by the combination commands.

#include <unordered_map>

#include "tavo_app_lib/combos.hpp"

namespace tavo_app_lib::combos {

// The ids in first-given order, each once.
std::vector<std::uint64_t> distinct_ids(std::span<const std::uint64_t> ids);

// The cached products among `ids`, by id; a read of the catalog cache under
// its lock, never across a shop request.
std::expected<std::unordered_map<std::uint64_t, tavo_store::Snapshot>, AppError> cached_products(
    catalog::Session& session, std::span<const std::uint64_t> ids);

}  // namespace tavo_app_lib::combos
