#pragma once
// One request on the local catalogue grid: filter, sort and page. The
// record carries the names of fields, comparisons, quick filters and sort
// columns as the page sent them; the query builder gives them meaning.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_base/json.hpp"

namespace tavo_store {

// One condition of the advanced filter.
struct Condition {
  std::string field;
  std::string op;
  std::string value;  // operand as text; absent: empty
};

struct GridQuery {
  std::string search;                // free text; absent: empty
  std::optional<bool> active;        // true: active only, false: inactive only
  std::optional<std::string> quick;  // "noEan", "stockZero", "belowCost"
  std::optional<std::uint64_t> category;
  std::vector<Condition> conditions;
  bool any = false;                 // true: any condition suffices
  std::optional<std::string> sort;  // sort column name
  bool desc = false;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
};

const tavo_base::json::Kind& tavo_json_kind(const Condition*);
const tavo_base::json::Kind& tavo_json_kind(const GridQuery*);

}  // namespace tavo_store
