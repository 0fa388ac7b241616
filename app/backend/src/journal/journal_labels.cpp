// Declared in tavo_app_lib::bulk (bulk::line_labels).

#include "journal/journal.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::bulk {

namespace {

// Gives the lines of a journal entry a readable name by id. The entry's kind picks the source
// through label_source: no source answers an empty map before the store is touched, categories
// load the whole tree, and products load the snapshots of the lines' own ids. A store failure is
// passed on to the caller.
enum class LabelSource { None, Categories, Products };

LabelSource label_source(const std::string& kind) {
  // "cart_rules" has no closing underscore, so it also matches that exact kind.
  for (const char* prefix : {"order_", "customer_", "group_", "cart_rules"}) {
    if (kind.starts_with(prefix)) return LabelSource::None;
  }
  if (kind == "export") return LabelSource::None;
  if (kind.starts_with("category_")) return LabelSource::Categories;
  // The fallback takes every kind not named above: its line ids are then looked up as product ids.
  return LabelSource::Products;
}

}  // namespace

std::expected<std::map<std::uint64_t, std::string>, AppError> line_labels(
    const catalog::Session& session, const std::string& kind, const std::vector<tavo_store::journal::LineRow>& lines) {
  std::map<std::uint64_t, std::string> labels;
  const LabelSource source = label_source(kind);
  if (source == LabelSource::None) return labels;
  if (source == LabelSource::Categories) {
    auto tree = session.catalog_store->with([](tavo_store::Store& store) { return store.category_tree({}); });
    if (!tree) return std::unexpected(tree.error());
    for (const auto& node : *tree) labels[node.id] = node.name;
    return labels;
  }
  std::vector<std::uint64_t> ids;
  ids.reserve(lines.size());
  for (const auto& line : lines) ids.push_back(line.product_id);
  auto snapshots = session.catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(ids); });
  if (!snapshots) return std::unexpected(snapshots.error());
  for (const auto& snapshot : *snapshots) labels[snapshot.id] = snapshot.reference + " · " + snapshot.name;
  return labels;
}

}  // namespace tavo_app_lib::bulk
