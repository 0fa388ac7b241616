/*
 * Turns the text of a cell, a category id or a path such as "Maison > Cuisine", into the id of one
 * category. The constructor stores the lower-cased path of each non-root category and groups the
 * paths by their last name. `resolve` starts from the last name written and keeps the paths that
 * end with the written parts, so a short path is enough when it is unambiguous. Text that matches
 * no category, or several, gives a French message instead of an id.
 */
#include "tavo_import/categories.hpp"

#include <algorithm>

#include "../fill.hpp"

#include "tavo_base/parse_unsigned.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_import::plan {

namespace unicode = tavo_base::unicode;
using tavo_import::detail::fill_in;

namespace {

// A parent chain longer than this is cut: loops and absurd depths still end.
constexpr std::size_t kMaxDepth = 64;

// Applied to the stored names and to the typed text alike, so the two can be compared directly.
std::string lowered(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

// The written path's parts, trimmed and lowercased.
std::vector<std::string> segments(std::string_view text) {
  // Empty parts are kept, so that `resolve` can refuse them: "Maison >" gives "maison" and an
  // empty part.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('>', start);
    out.push_back(lowered(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

// Needs two passes, because a category may come before its parent in the list.
Categories::Categories(const std::vector<Category>& categories) {
  std::unordered_map<std::uint64_t, const Category*> by_id;
  by_id.reserve(categories.size());
  for (const Category& category : categories) {
    names_.insert_or_assign(category.id, category.name);
    titles_.try_emplace(lowered(category.name), category.name);
    by_id.try_emplace(category.id, &category);
  }
  for (const Category& category : categories) {
    if (category.root) continue;
    std::vector<std::string> up{lowered(category.name)};
    const Category* at = &category;
    // Climbs until the parent is a root, unknown or the category itself, or the depth limit is
    // reached. Root names are left out of the paths.
    while (up.size() < kMaxDepth && at->parent_id != at->id) {
      auto parent = by_id.find(at->parent_id);
      if (parent == by_id.end() || parent->second->root) break;
      at = parent->second;
      up.push_back(lowered(at->name));
    }
    by_last_[up.front()].push_back(paths_.size());
    non_roots_.try_emplace(category.id, paths_.size());
    // `up` runs from the category to its highest ancestor, so it is reversed to read like a
    // written path.
    paths_.push_back(Path{category.id, {up.rbegin(), up.rend()}});
  }
}

std::string Categories::name(std::uint64_t id) const {
  auto found = names_.find(id);
  return found != names_.end() ? found->second : fill_in("n° {}", id);
}

std::string Categories::titled(std::string_view lowered_name) const {
  auto found = titles_.find(std::string(lowered_name));
  return found != titles_.end() ? found->second : std::string(lowered_name);
}

std::expected<std::uint64_t, std::string> Categories::resolve(std::string_view text) const {
  const std::string_view t = unicode::trim(text);
  // Digits are taken as an id and not tried as a name. Roots are refused, being absent from
  // `non_roots_`.
  if (tavo_import::detail::ascii_digits(t)) {
    const auto id = tavo_base::parse_unsigned(t);
    if (!id || !non_roots_.contains(*id)) return std::unexpected(fill_in("catégorie n° {} inconnue", t));
    return *id;
  }
  const std::vector<std::string> parts = segments(t);
  for (const std::string& part : parts)
    if (part.empty()) return std::unexpected(fill_in("catégorie « {} » : chemin incomplet", t));

  std::vector<std::size_t> candidates;
  if (auto last = by_last_.find(parts.back()); last != by_last_.end()) {
    for (std::size_t index : last->second) {
      const auto& names = paths_[index].names;
      // Also keeps the iterator arithmetic below within the path.
      if (names.size() < parts.size()) continue;
      if (std::equal(parts.begin(), parts.end(), names.end() - static_cast<std::ptrdiff_t>(parts.size())))
        candidates.push_back(index);
    }
  }
  if (candidates.empty()) return std::unexpected(fill_in("catégorie « {} » inconnue", t));
  if (candidates.size() == 1) return paths_[candidates.front()].id;

  const auto& names = paths_[candidates.front()].names;
  // The example shows one level more than was typed, if there is one: for "couteaux" under "Maison
  // > Cuisine", it reads "Cuisine > Couteaux".
  const std::size_t shown = std::min(names.size(), parts.size() + 1);
  std::string example;
  for (std::size_t i = names.size() - shown; i < names.size(); ++i) {
    if (!example.empty()) example += " > ";
    example += titled(names[i]);
  }
  return std::unexpected(fill_in("catégorie « {} » : {} catégories portent ce nom, écrivez le chemin (ex. {})", t,
                                 candidates.size(), example));
}

}  // namespace tavo_import::plan
