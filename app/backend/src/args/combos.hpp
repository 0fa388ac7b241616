#pragma once
// One combination to create for a product: written by combinations_generate,
// read back by combinations_plan.
// Declared in tavo_app_lib::combos, beside the commands that read it.

#include <cstdint>
#include <string>
#include <vector>

#include "tavo_base/json.hpp"

namespace tavo_app_lib::combos {

struct Draft {
  std::vector<std::uint64_t> attribute_ids;
  std::string label;
  std::string reference;
  std::string ean13;
  std::string price_impact;  // carried unparsed; checked by the planner
  std::int64_t quantity = 0;
  bool is_default = false;  // key "default"
};

const tavo_base::json::Kind& tavo_json_kind(const Draft*);

}  // namespace tavo_app_lib::combos
