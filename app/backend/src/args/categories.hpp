#pragma once
// The category edit of category_edit_preview, tagged by "kind".
// Declared in tavo_app_lib::categories, beside the planner that reads it.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tavo_base/json.hpp"

namespace tavo_app_lib::categories {

struct CategoryEdit {
  struct Create {  // "create"
    std::string name;
    std::uint64_t parent_id;
    bool active;
  };
  struct Rename {  // "rename"
    std::uint64_t id;
    std::string name;
  };
  struct Active {  // "active"
    std::vector<std::uint64_t> ids;
    bool active;
  };
  struct Move {  // "move"
    std::uint64_t id;
    std::uint64_t parent_id;
    std::uint32_t position;
  };
  struct Delete {  // "delete"
    std::uint64_t id;
  };
  std::variant<Create, Rename, Active, Move, Delete> variant;
};

const tavo_base::json::Kind& tavo_json_kind(const CategoryEdit*);

}  // namespace tavo_app_lib::categories
