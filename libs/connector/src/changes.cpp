/*
 * Maps the change feed to its JSON keys: a page holds changes, and each change names an entity,
 * its id and what happened to it. The tables are constant and built on first use.
 */
#include "tavo_connector/changes.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const ChangeOp*) {
  // The texts pair with ChangeOp by position, so a reordered enumerator would silently swap
  // upserts and deletes.
  static const json::UnitEnum<ChangeOp> kind{json::TypeName{"ChangeOp"}, {"upsert", "delete"}};
  return kind;
}

const json::Kind& tavo_json_kind(const Change*) {
  static const json::Record<Change> kind{"Change", json::field("id", &Change::id),
                                         json::field("entity", &Change::entity),
                                         json::field("entityId", &Change::entity_id), json::field("op", &Change::op)};
  return kind;
}

const json::Kind& tavo_json_kind(const ChangesPage*) {
  // No entry is defaulted, as the caller needs the cursor and both flags to decide how to go on.
  static const json::Record<ChangesPage> kind{"ChangesPage", json::field("changes", &ChangesPage::changes),
                                              json::field("nextCursor", &ChangesPage::next_cursor),
                                              json::field("resync", &ChangesPage::resync),
                                              json::field("hasMore", &ChangesPage::has_more)};
  return kind;
}

}  // namespace tavo_connector
