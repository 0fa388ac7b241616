// JSON forms of the journal's rows, as the journal commands answer them.

#include "tavo_base/json.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_store::journal {

namespace json = tavo_base::json;

// The pointer is unnamed and never read: its type alone selects the overload, so a null ActionRow
// pointer is enough to ask for this description.
const json::Kind& tavo_json_kind(const ActionRow*) {
  // Built once, on the first call, and shared by later ones. The quoted keys are the JSON contract
  // and stand apart from the member names: renaming started_at in C++ leaves "startedAt" as it is.
  static const json::Record<ActionRow> kind{
      "ActionRow",
      json::field("id", &ActionRow::id),
      json::field("kind", &ActionRow::kind),
      json::field("label", &ActionRow::label),
      json::field("startedAt", &ActionRow::started_at),
      json::field("finishedAt", &ActionRow::finished_at),
      json::field("status", &ActionRow::status),
      json::field("ok", &ActionRow::ok),
      json::field("conflicts", &ActionRow::conflicts),
      json::field("errors", &ActionRow::errors),
      json::field("message", &ActionRow::message),
      json::field("undoOf", &ActionRow::undo_of),
      json::field("undoneBy", &ActionRow::undone_by),
      json::field("forcedBy", &ActionRow::forced_by),
  };
  // Returning a reference is sound because the static outlives the call.
  return kind;
}

const json::Kind& tavo_json_kind(const LineRow*) {
  // "new" is a C++ keyword, so the member needs another name, while the JSON key can stay short.
  static const json::Record<LineRow> kind{
      "LineRow",
      json::field("productId", &LineRow::product_id),
      json::field("field", &LineRow::field),
      json::field("old", &LineRow::old_value),
      json::field("new", &LineRow::new_value),
      json::field("status", &LineRow::status),
      json::field("message", &LineRow::message),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const HistoryRow*) {
  // The keys shared with LineRow are spelled alike, but the action's id is "actionId" here and
  // plain "id" in ActionRow.
  static const json::Record<HistoryRow> kind{
      "HistoryRow",
      json::field("actionId", &HistoryRow::action_id),
      json::field("label", &HistoryRow::label),
      json::field("startedAt", &HistoryRow::started_at),
      json::field("field", &HistoryRow::field),
      json::field("old", &HistoryRow::old_value),
      json::field("new", &HistoryRow::new_value),
      json::field("status", &HistoryRow::status),
      json::field("message", &HistoryRow::message),
  };
  return kind;
}

}  // namespace tavo_store::journal
