#pragma once
// How one product's category links and default category change under a
// category operation, and whether the result can be applied. Pure
// functions; the category preview reads the products from the catalog cache.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavo_core/category_op.hpp"

namespace tavo_core::categories {

// Why a planned line cannot be applied.
enum class Blocked {
  NoCategoryLeft,  // "no_category_left": the product would keep no category
  DefaultRemoved,  // "default_removed": its default would not be among its categories
};

const tavo_base::json::Kind& tavo_json_kind(const Blocked*);

struct CategoryLine {
  std::vector<std::uint64_t> before;  // ascending, distinct
  std::vector<std::uint64_t> after;   // ascending, distinct
  std::uint64_t default_before = 0;
  std::uint64_t default_after = 0;
  std::optional<Blocked> blocked;

  bool operator==(const CategoryLine&) const = default;
};

// The product's planned line, or nothing when neither its categories (as a
// set) nor its default would change. A blocked line is still returned.
std::optional<CategoryLine> plan_categories(std::span<const std::uint64_t> current, std::uint64_t current_default,
                                            const CategoryOp& op);

// "1,22,333": the ids in the given order; the empty list gives "".
std::string ids_to_text(std::span<const std::uint64_t> ids);

}  // namespace tavo_core::categories
