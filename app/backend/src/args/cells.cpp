// Declared in tavo_app_lib::cells, beside the preview that reads it.

#include "args/cells.hpp"

namespace tavo_app_lib::cells {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const CellEdit*) {
  static const json::Record<CellEdit> kind{"CellEdit", json::field("id", &CellEdit::id),
                                           json::field("column", &CellEdit::column),
                                           json::field("value", &CellEdit::value)};
  return kind;
}

}  // namespace tavo_app_lib::cells
