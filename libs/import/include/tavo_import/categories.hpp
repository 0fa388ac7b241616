#pragma once
// Categories written in import cells: a number, a name or a path
// ("Maison > Cuisine"), resolved against the shop's category tree. Root
// categories can neither be named nor numbered.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavo_import::plan {

struct Category {
  std::uint64_t id = 0;
  std::uint64_t parent_id = 0;
  std::string name;
  bool root = false;
};

class Categories {
 public:
  Categories() = default;
  explicit Categories(const std::vector<Category>& categories);

  // The stored name, or "n° {id}".
  std::string name(std::uint64_t id) const;
  // The stored name of a category whose trimmed, lowercased name is `lowered`,
  // else `lowered` itself.
  std::string titled(std::string_view lowered) const;
  // A category id, or the French message of why the text designates none.
  std::expected<std::uint64_t, std::string> resolve(std::string_view text) const;

 private:
  struct Path {
    std::uint64_t id;
    std::vector<std::string> names;  // top down, trimmed and lowercased
  };
  std::unordered_map<std::uint64_t, std::string> names_;
  std::unordered_map<std::string, std::string> titles_;  // lowercased → stored
  std::vector<Path> paths_;
  std::unordered_map<std::uint64_t, std::size_t> non_roots_;           // id → index in paths_
  std::unordered_map<std::string, std::vector<std::size_t>> by_last_;  // own name → paths, in order
};

}  // namespace tavo_import::plan
