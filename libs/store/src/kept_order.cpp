/*
 * Serves slices of an ordered id list and finds an id's row through a sorted index that position()
 * builds when first needed.
 */
#include "tavo_store/kept_order.hpp"

#include <algorithm>

namespace tavo_store {

std::span<const std::uint64_t> KeptOrder::window(std::uint64_t offset, std::uint64_t limit) const {
  const std::span<const std::uint64_t> all(ids_);
  if (offset >= all.size()) return {};
  // Subtracting avoids overflow in offset + limit: of 10 ids, offset 8 and limit 5 give 2.
  return all.subspan(offset, std::min<std::uint64_t>(limit, all.size() - offset));
}

std::optional<std::uint64_t> KeptOrder::position(std::uint64_t id) {
  if (rows_by_id_.size() != ids_.size()) {
    rows_by_id_.clear();
    rows_by_id_.reserve(ids_.size());
    for (std::uint64_t row = 0; row < ids_.size(); ++row) rows_by_id_.emplace_back(ids_[row], row);
    std::sort(rows_by_id_.begin(), rows_by_id_.end());
  }
  // Row 0 sorts lowest for an id, so a duplicated id yields its first row.
  auto found = std::lower_bound(rows_by_id_.begin(), rows_by_id_.end(), std::pair<std::uint64_t, std::uint64_t>{id, 0});
  if (found == rows_by_id_.end() || found->first != id) return std::nullopt;
  return found->second;
}

}  // namespace tavo_store
