#pragma once
// The product card's read: one product's grid row, the cached values the
// grid does not show, its categories with their paths, and what the
// application changed on it. Local data only: the shop is never asked.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.hpp"
#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib::product {

using tavo_core::AppError;

// The most journal lines the card shows.
inline constexpr std::uint32_t kHistoryLimit = 200;

// [category id, "Accueil › Vêtements › T-shirts & Polos"]
using CategoryPath = std::pair<std::uint64_t, std::string>;

struct ProductDetail {
  tavo_store::GridRow row;  // written at the top level, its keys first
  std::string weight;       // as cached
  std::string tax_rate;     // normalised: "20", "5.5"
  std::uint64_t default_category_id = 0;
  std::vector<CategoryPath> categories;  // ascending id
  std::vector<tavo_store::journal::HistoryRow> history;
};
const tavo_base::json::Kind& tavo_json_kind(const ProductDetail*);

// One [id, path] per id, in the given order. A path joins the names from
// the highest category below the shop's top node down to the category with
// " › "; an id missing from the tree has the empty path, and a walk that
// meets a category twice (damaged parent links) stops there.
std::vector<CategoryPath> category_paths(std::span<const std::uint64_t> ids,
                                         std::span<const tavo_store::CategoryNode> tree);

std::expected<ProductDetail, AppError> product_detail(const catalog::Current& current, bulk::JournalState& journal,
                                                      std::uint64_t id);

}  // namespace tavo_app_lib::product
