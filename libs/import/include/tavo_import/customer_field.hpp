#pragma once
// What a column of a customer import file feeds (the `mapping` argument of
// customer_import_preview: one optional value per column, null when the
// column is not imported).

#include "tavo_base/json.hpp"

namespace tavo_import::customers {

enum class CustomerField { Email, Groups, Newsletter };  // "email", "groups", "newsletter"

const tavo_base::json::Kind& tavo_json_kind(const CustomerField*);

}  // namespace tavo_import::customers
