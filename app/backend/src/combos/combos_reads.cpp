// "combinations_info" and "combos_grid": the shop's combinations joined with
// the cached products.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "combos_internal.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::combos {

// Ids unknown to the cache are simply absent from the map, so callers have to test find() before
// using a product. An empty request returns before the store is touched.
std::expected<std::unordered_map<std::uint64_t, tavo_store::Snapshot>, AppError> cached_products(
    catalog::Session& session, std::span<const std::uint64_t> ids) {
  std::unordered_map<std::uint64_t, tavo_store::Snapshot> out;
  if (ids.empty()) return out;
  // Only the store read runs inside `with`. The map is built afterwards from the returned
  // snapshots.
  auto snapshots = session.catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(ids); });
  if (!snapshots) return std::unexpected(snapshots.error());
  out.reserve(snapshots->size());
  for (auto& snapshot : *snapshots) {
    // Copied out first so that the key does not depend on a snapshot being moved from in the same
    // call.
    const std::uint64_t id = snapshot.id;
    out.emplace(id, std::move(snapshot));
  }
  return out;
}

// Asks the shop for at most kCombosChunk products per request and joins the answers in the order
// of `ids`. The first failing chunk fails the whole read and drops what was gathered, so callers
// never plan on a partial answer. Without ids no request is made.
std::expected<Combinations, AppError> read_combos(catalog::Session& session, std::span<const std::uint64_t> ids) {
  Combinations all;
  for (std::size_t at = 0; at < ids.size(); at += kCombosChunk) {
    // The length is cut to what remains because subspan must not reach past the end: with
    // kCombosChunk + 1 ids, the second request carries one.
    auto chunk = session.shop_connector->combinations(ids.subspan(at, std::min(kCombosChunk, ids.size() - at)));
    if (!chunk) return std::unexpected(chunk.error());
    all.groups = std::move(chunk->groups);
    std::move(chunk->combinations.begin(), chunk->combinations.end(), std::back_inserter(all.combinations));
    std::move(chunk->images.begin(), chunk->images.end(), std::back_inserter(all.images));
  }
  return all;
}

std::expected<CombosAndProducts, AppError> read_combos_and_products(catalog::Session& session,
                                                                    std::span<const std::uint64_t> product_ids) {
  // A product asked twice is read once: its combinations show once.
  const std::vector<std::uint64_t> ids = distinct_ids(product_ids);
  // The shop request is finished before the cache is read, which keeps the cache lock out of it.
  auto shop = read_combos(session, ids);
  if (!shop) return std::unexpected(shop.error());
  auto cached = cached_products(session, ids);
  if (!cached) return std::unexpected(cached.error());
  return CombosAndProducts{std::move(*shop), std::move(*cached)};
}

// Reads the cache before the shop, so a cache error ends the command without a shop request. It
// calls the connector directly, as a single id needs no splitting into chunks.
std::expected<CombinationsInfo, AppError> combinations_info(const catalog::Current& current, std::uint64_t product_id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  const std::uint64_t one[] = {product_id};
  auto cached = cached_products(**session, one);
  if (!cached) return std::unexpected(cached.error());
  auto answer = (*session)->shop_connector->combinations(one);
  if (!answer) return std::unexpected(answer.error());
  CombinationsInfo out;
  // A product that is not cached is no error: reference and name keep their initial values and the
  // combinations are still returned.
  if (auto product = cached->find(product_id); product != cached->end()) {
    out.reference = product->second.reference;
    out.name = product->second.name;
  }
  out.groups = std::move(answer->groups);
  out.combinations = std::move(answer->combinations);
  out.images = std::move(answer->images);
  return out;
}

// Gives one row per combination, in the shop's order, and counts apart the products that have
// none.
std::expected<ComboGrid, AppError> combos_grid(const catalog::Current& current,
                                               std::span<const std::uint64_t> product_ids) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto read = read_combos_and_products(**session, product_ids);
  if (!read) return std::unexpected(read.error());
  auto& [answer, cached] = *read;

  ComboGrid out;
  out.rows.reserve(answer.combinations.size());
  std::unordered_set<std::uint64_t> with_rows;
  for (const CombinationRow& row : answer.combinations) {
    const auto product = cached.find(row.product_id);
    // The pointer is null for a product that is not cached, and grid_row then writes a placeholder
    // name. Otherwise it points into `cached`, which outlives the call.
    out.rows.push_back(grid_row(row, answer.groups, product != cached.end() ? &product->second : nullptr));
    with_rows.insert(row.product_id);
  }
  // Counts the asked ids that produced no row: for products 4, 5 and 6 with combinations only on
  // 5, the result is 2.
  out.simple = static_cast<std::uint64_t>(
      std::count_if(product_ids.begin(), product_ids.end(), [&](std::uint64_t id) { return !with_rows.contains(id); }));
  // Moved out only after the loop, because grid_row reads the groups to build each label.
  out.groups = std::move(answer.groups);
  out.images = std::move(answer.images);
  return out;
}

}  // namespace tavo_app_lib::combos
