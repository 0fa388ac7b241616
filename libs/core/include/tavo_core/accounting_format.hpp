#pragma once
// The layouts of the accounting export (argument `format` of accounting_export).

#include "tavo_base/json.hpp"

namespace tavo_core::accounting {

enum class Format { Fec, Csv, Sage, Ebp, Pennylane };  // "fec", "csv", "sage", "ebp", "pennylane"

const tavo_base::json::Kind& tavo_json_kind(const Format*);

}  // namespace tavo_core::accounting
