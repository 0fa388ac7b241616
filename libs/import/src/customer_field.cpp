/*
 * Gives the JSON layer the names for CustomerField, from one static descriptor built on first use
 * and shared afterwards.
 */
#include "tavo_import/customer_field.hpp"

namespace tavo_import::customers {

const tavo_base::json::Kind& tavo_json_kind(const CustomerField*) {
  static const tavo_base::json::UnitEnum<CustomerField> kind{tavo_base::json::TypeName{"CustomerField"},
                                                             {"email", "groups", "newsletter"}};
  return kind;
}

}  // namespace tavo_import::customers
