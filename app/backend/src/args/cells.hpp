#pragma once
// One edited cell of the catalogue grid (argument `edits` of cells_preview).
// Declared in tavo_app_lib::cells, beside the preview that reads it.

#include <cstdint>
#include <string>

#include "tavo_base/json.hpp"

namespace tavo_app_lib::cells {

struct CellEdit {
  std::uint64_t id = 0;  // product id
  std::string column;    // grid column id
  std::string value;     // new content as typed
};

const tavo_base::json::Kind& tavo_json_kind(const CellEdit*);

}  // namespace tavo_app_lib::cells
