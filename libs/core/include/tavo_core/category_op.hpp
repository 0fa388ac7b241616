#pragma once
// The change of category links that category_preview applies to the
// selected products.

#include <cstdint>
#include <optional>
#include <vector>

#include "tavo_base/json.hpp"

namespace tavo_core::categories {

enum class CategoryMode { Add, Remove, Replace };  // "add", "remove", "replace"

struct CategoryOp {
  CategoryMode mode = CategoryMode::Add;
  std::vector<std::uint64_t> categories;
  std::optional<std::uint64_t> default_category;  // none: the default category stays
};

const tavo_base::json::Kind& tavo_json_kind(const CategoryMode*);
const tavo_base::json::Kind& tavo_json_kind(const CategoryOp*);

}  // namespace tavo_core::categories
