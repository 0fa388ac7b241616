/*
 * Gives the JSON layer its description of the sync engine's mode, progress and report types. The
 * pointer parameter is unnamed and unread: its type alone picks the overload, and each description
 * is a function-local static, built on the first call and then shared.
 */
#include "tavo_engine/sync_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_engine {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const SyncMode*) {
  // The names carry no enumerator, so their order is what ties them to the values of SyncMode.
  static const json::UnitEnum<SyncMode> kind{json::TypeName{"SyncMode"}, {"full", "delta"}};
  return kind;
}

const json::Kind& tavo_json_kind(const Progress*) {
  static const json::Record<Progress> kind{"Progress", json::field("mode", &Progress::mode),
                                           json::field("done", &Progress::done),
                                           json::field("total", &Progress::total)};
  return kind;
}

const json::Kind& tavo_json_kind(const SyncReport*) {
  // Keys are spelled out apart from the members: renaming full_reason in C++ leaves "fullReason"
  // as it is for readers of the JSON.
  static const json::Record<SyncReport> kind{"SyncReport",
                                             json::field("mode", &SyncReport::mode),
                                             json::field("fullReason", &SyncReport::full_reason),
                                             json::field("upserted", &SyncReport::upserted),
                                             json::field("deleted", &SyncReport::deleted),
                                             json::field("totalLocal", &SyncReport::total_local),
                                             json::field("mismatch", &SyncReport::mismatch)};
  return kind;
}

}  // namespace tavo_engine
