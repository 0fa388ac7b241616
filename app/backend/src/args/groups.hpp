#pragma once
// The customer group edit of group_edit_preview, tagged by "kind". The
// reduction travels as text: the group planner trims it, takes a comma as
// the decimal point and reads it as a percentage.
// Declared in tavo_app_lib::groups, beside the planner that reads it.

#include <cstdint>
#include <string>
#include <variant>

#include "tavo_base/json.hpp"

namespace tavo_app_lib::groups {

struct GroupEdit {
  struct Create {  // "create"
    std::string name;
    std::string reduction;
    bool tax_included;
    bool show_prices;
  };
  struct Update {  // "update"
    std::uint64_t id;
    std::string name;
    std::string reduction;
    bool tax_included;
    bool show_prices;
  };
  struct Delete {  // "delete"
    std::uint64_t id;
    std::uint64_t replacement;  // becomes the default group of the deleted group's customers
  };
  std::variant<Create, Update, Delete> variant;
};

const tavo_base::json::Kind& tavo_json_kind(const GroupEdit*);

}  // namespace tavo_app_lib::groups
