#pragma once
// How a planned change's texts become the typed JSON values of a bulk-write
// row: `set` takes the new text, `expect` the old one. Pure functions that
// never fail: text that does not parse gives null or an empty list, so a
// malformed plan line reaches the shop as a value the module refuses rather
// than stopping the whole run here.

#include <string_view>

#include "tavo_connector/json_value.hpp"
#include "tavo_engine/bulk_fields.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_engine {

using tavo_connector::JsonValue;
using tavo_store::journal::Change;

// Every field whose value is a plain scalar or an id list, typed by its
// encoding in the field table: booleans for flags, unsigned integers for
// references to other objects, parsed JSON for the text bundles, arrays of
// ids for "groups" and "categories", and the text itself (decimals
// included) for everything else, unknown names included.
JsonValue json_value(std::string_view field, std::string_view text);

// The value a bulk row sets for the change: its new text through the
// encoder the field's table entry names.
JsonValue set_value(const BulkField& field, const Change& change);

// "create", "groupCreate", "categoryCreate": the creation's payload, or, for
// the undo of a creation (empty new text), {"clientKey": …, "delete": true}.
JsonValue create_value(const Change& change);
// "specificPrice": the same shape as a creation.
JsonValue specific_price_value(const Change& change);
// "images": {"create": payload}, or {"delete": [clientKey, …]} for an undo.
JsonValue images_value(const Change& change);
// "combinations": {"update": [{id, set, expect}, …]} when the new list names
// existing combinations, {"create": payload} otherwise, {"delete": [clientKey,
// …]} for an undo.
JsonValue combinations_value(const Change& change);

}  // namespace tavo_engine
