// "product_detail": what the product card shows, from the catalog cache and
// the journal.

#include "product/product.hpp"

#include <unordered_map>
#include <unordered_set>

#include "tavo_store/store.hpp"

namespace tavo_app_lib::product {

namespace json = tavo_base::json;
using tavo_store::CategoryNode;
using tavo_store::GridRow;
using tavo_store::Snapshot;

// Assembles what the product card shows. The grid row, the snapshot and the category tree are read
// within a single access to the catalog store, then the category ids are turned into readable
// paths in memory. The journal is read last, through its own access, for the shop's profile and
// the product. A failed read or a product absent from the cache ends in an error, so a half-filled
// card is never returned.
const json::Kind& tavo_json_kind(const ProductDetail*) {
  static const json::Record<ProductDetail> kind{
      "ProductDetail",
      json::flatten(&ProductDetail::row),
      json::field("weight", &ProductDetail::weight),
      json::field("taxRate", &ProductDetail::tax_rate),
      json::field("defaultCategoryId", &ProductDetail::default_category_id),
      json::field("categories", &ProductDetail::categories),
      json::field("history", &ProductDetail::history),
  };
  return kind;
}

std::vector<CategoryPath> category_paths(std::span<const std::uint64_t> ids, std::span<const CategoryNode> tree) {
  constexpr std::string_view kSeparator = " \u203A ";
  std::unordered_map<std::uint64_t, const CategoryNode*> by_id;
  by_id.reserve(tree.size());
  for (const CategoryNode& node : tree) by_id.emplace(node.id, &node);  // the first match is kept

  std::vector<CategoryPath> out;
  out.reserve(ids.size());
  for (std::uint64_t id : ids) {
    // Points at the names inside `tree` instead of copying them; they are needed only until the
    // path is joined below.
    std::vector<const std::string*> names;
    std::unordered_set<std::uint64_t> met;
    auto found = by_id.find(id);
    // Climbs from the category towards the top node, which has parent 0 and is left out, so asking
    // for the top node itself gives an empty path. With 1 (parent 0), 2 "Accueil" (parent 1) and 5
    // "Vêtements" (parent 2), starting at 5 collects "Vêtements" then "Accueil". The insertion
    // fails on an id already met, which ends a loop in the parent links.
    while (found != by_id.end() && found->second->parent_id != 0 && met.insert(found->first).second) {
      names.push_back(&found->second->name);
      found = by_id.find(found->second->parent_id);
    }
    std::string path;
    // Names were collected from the category upwards, so they are read backwards to put the
    // highest first.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      if (!path.empty()) path += kSeparator;
      path += **name;
    }
    out.emplace_back(id, std::move(path));
  }
  return out;
}

namespace {

// Row, snapshot and tree of one state of the cache.
struct CachedProduct {
  GridRow row;
  Snapshot snapshot;
  std::vector<CategoryNode> tree;
};

// Keeps two outcomes apart: an error when a read fails, and an empty optional when the row or the
// snapshot is not there, which the caller turns into a request to synchronise.
std::expected<std::optional<CachedProduct>, AppError> read_cached(tavo_store::Store& store, std::uint64_t id) {
  tavo_store::GridQuery query;
  query.conditions.push_back({"id", "eq", std::to_string(id)});
  query.limit = 1;
  auto page = store.query(query);
  if (!page) return std::unexpected(page.error());
  if (page->rows.empty()) return std::nullopt;
  const std::uint64_t one[] = {id};
  auto snapshots = store.snapshots(one);
  if (!snapshots) return std::unexpected(snapshots.error());
  if (snapshots->empty()) return std::nullopt;
  auto tree = store.category_tree({});
  if (!tree) return std::unexpected(tree.error());
  return CachedProduct{std::move(page->rows.back()), std::move(snapshots->front()), std::move(*tree)};
}

}  // namespace

std::expected<ProductDetail, AppError> product_detail(const catalog::Current& current, bulk::JournalState& journal,
                                                      std::uint64_t id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto cached = (*session)->catalog_store->with([&](tavo_store::Store& store) { return read_cached(store, id); });
  if (!cached) return std::unexpected(cached.error());
  std::optional<CachedProduct> found = std::move(*cached);
  if (!found) {
    return std::unexpected(AppError::validation("produit #" + std::to_string(id) + " absent du cache : synchronisez"));
  }
  CachedProduct& product = *found;
  ProductDetail out;
  out.weight = product.snapshot.weight;
  out.tax_rate = product.snapshot.tax_rate.normalize().to_string();
  out.default_category_id = product.snapshot.category_id;
  out.categories = category_paths(product.snapshot.category_ids, product.tree);
  out.row = std::move(product.row);
  auto history = journal.with([&](tavo_store::journal::Journal& j) {
    // The product id is paired with the shop profile's id, so the history asked for is that of
    // this shop's product.
    return j.product_history((*session)->shop_profile.id, id, kHistoryLimit);
  });
  if (!history) return std::unexpected(history.error());
  out.history = std::move(*history);
  return out;
}

}  // namespace tavo_app_lib::product
