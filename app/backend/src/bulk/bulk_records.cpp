// JSON forms of the bulk and journal command results.

#include "journal/journal.hpp"
#include "tavo_base/json.hpp"

namespace tavo_app_lib::bulk {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const JournalLine*) {
  // flatten puts the keys of the inner line beside "label" in one object, so that line must not
  // bring a "label" key of its own.
  static const json::Record<JournalLine> kind{
      "JournalLine",
      json::flatten(&JournalLine::line),
      json::field("label", &JournalLine::label),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const UndoPreview*) {
  // Built on the first call; later calls return the same object.
  static const json::Record<UndoPreview> kind{
      "UndoPreview",
      json::field("planId", &UndoPreview::plan_id),
      json::field("label", &UndoPreview::label),
      json::field("lines", &UndoPreview::lines),
  };
  return kind;
}

}  // namespace tavo_app_lib::bulk
