#pragma once
// One page of the companion module's change feed. The feed's cursor only
// grows; readers move their saved cursor to the larger of it and
// `next_cursor`, ask again while `has_more`, and rebuild in full when
// `resync` says the feed was purged past their cursor. Only read.

#include <cstdint>
#include <string>
#include <vector>

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

enum class ChangeOp { Upsert, Delete };  // "upsert", "delete"

struct Change {
  std::uint64_t id = 0;  // the entry's own number; unused
  std::string entity;    // "product", "category", "order", "customer", or others to skip
  std::uint64_t entity_id = 0;
  ChangeOp op = ChangeOp::Upsert;
  bool operator==(const Change&) const = default;
};

// Every field is required; the array form is [changes, nextCursor, resync, hasMore].
struct ChangesPage {
  std::vector<Change> changes;
  std::uint64_t next_cursor = 0;
  bool resync = false;
  bool has_more = false;
};

const tavo_base::json::Kind& tavo_json_kind(const ChangeOp*);
const tavo_base::json::Kind& tavo_json_kind(const Change*);
const tavo_base::json::Kind& tavo_json_kind(const ChangesPage*);

}  // namespace tavo_connector
