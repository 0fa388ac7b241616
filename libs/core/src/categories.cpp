/*
 * Works out what a category operation would do to one product, without applying it.
 * plan_categories normalises both id lists, combines them by mode, adds a requested default
 * category, then returns nothing when the product would not change. A change that would leave the
 * product without categories, or with a default outside its list, is still returned but marked as
 * blocked.
 */
#include "tavo_core/categories.hpp"

#include <algorithm>
#include <iterator>

namespace tavo_core::categories {

namespace json = tavo_base::json;

// The names are matched to the enumerators by position, so their order must follow the enum.
const json::Kind& tavo_json_kind(const Blocked*) {
  static const json::UnitEnum<Blocked> kind{json::TypeName{"CategoryBlocked"}, {"no_category_left", "default_removed"}};
  return kind;
}

namespace {

// Sorting and removing duplicates is required by the set operations and binary searches below, and
// makes equal sets compare equal.
std::vector<std::uint64_t> sorted_set(std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

std::optional<CategoryLine> plan_categories(std::span<const std::uint64_t> current, std::uint64_t current_default,
                                            const CategoryOp& op) {
  CategoryLine line;
  line.before = sorted_set(current);
  const std::vector<std::uint64_t> chosen = sorted_set(op.categories);
  switch (op.mode) {
    case CategoryMode::Add:
      std::set_union(line.before.begin(), line.before.end(), chosen.begin(), chosen.end(),
                     std::back_inserter(line.after));
      break;
    case CategoryMode::Remove:
      std::set_difference(line.before.begin(), line.before.end(), chosen.begin(), chosen.end(),
                          std::back_inserter(line.after));
      break;
    case CategoryMode::Replace: line.after = chosen; break;
  }
  line.default_before = current_default;
  line.default_after = current_default;
  if (op.default_category) {
    line.default_after = *op.default_category;
    // A requested default always joins the list, even in Remove mode, and is inserted at its
    // sorted place so the later search still works.
    auto at = std::lower_bound(line.after.begin(), line.after.end(), line.default_after);
    if (at == line.after.end() || *at != line.default_after) line.after.insert(at, line.default_after);
  }
  // Checked before the blocks, so a product left unchanged is not reported even if its default was
  // already outside its list.
  if (line.after == line.before && line.default_after == line.default_before) return std::nullopt;
  if (line.after.empty()) {
    line.blocked = Blocked::NoCategoryLeft;
  } else if (!std::binary_search(line.after.begin(), line.after.end(), line.default_after)) {
    line.blocked = Blocked::DefaultRemoved;
  }
  return line;
}

// Keeps the order given: 2, 15, 7 becomes "2,15,7", and an empty list gives an empty string.
std::string ids_to_text(std::span<const std::uint64_t> ids) {
  std::string out;
  for (std::uint64_t id : ids) {
    if (!out.empty()) out += ',';
    out += std::to_string(id);
  }
  return out;
}

}  // namespace tavo_core::categories
