#pragma once
// Shared by the combination commands.

#include <unordered_map>

#include "bulk/distinct_ids.hpp"
#include "combos/combos.hpp"

namespace tavo_app_lib::combos {

// The cached products among `ids`, by id; a read of the catalog cache under
// its lock, never across a shop request.
std::expected<std::unordered_map<std::uint64_t, tavo_store::Snapshot>, AppError> cached_products(
    catalog::Session& session, std::span<const std::uint64_t> ids);

// What a command on the combinations of several products starts from: the
// shop's combinations of each product (read once, however often it is
// asked) and the cached products among them.
struct CombosAndProducts {
  Combinations shop;
  std::unordered_map<std::uint64_t, tavo_store::Snapshot> cached;
};
std::expected<CombosAndProducts, AppError> read_combos_and_products(catalog::Session& session,
                                                                    std::span<const std::uint64_t> product_ids);

}  // namespace tavo_app_lib::combos
