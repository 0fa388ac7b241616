/*
 * Drops repeated ids from a selection, either keeping the order given or sorting a copy.
 */
#include "bulk/distinct_ids.hpp"

#include <algorithm>
#include <unordered_set>

namespace tavo_app_lib {

std::vector<std::uint64_t> distinct_ids(std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> out;
  out.reserve(ids.size());
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    // insert reports false for an id already seen: 7, 3, 7 gives 7, 3.
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

std::vector<std::uint64_t> sorted_distinct_ids(std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> out(ids.begin(), ids.end());
  std::ranges::sort(out);
  // unique drops adjacent repeats only, so the sort must come first.
  out.erase(std::ranges::unique(out).begin(), out.end());
  return out;
}

}  // namespace tavo_app_lib
