/*
 * Ties the accounting formats to their JSON names through one descriptor, built on the first call
 * and then shared.
 */
#include "tavo_core/accounting_format.hpp"

namespace tavo_core::accounting {

const tavo_base::json::Kind& tavo_json_kind(const Format*) {
  static const tavo_base::json::UnitEnum<Format> kind{tavo_base::json::TypeName{"AccountingFormat"},
                                                      {"fec", "csv", "sage", "ebp", "pennylane"}};
  return kind;
}

}  // namespace tavo_core::accounting
