#pragma once
// The body and the answer of the companion module's bulk write, the one road
// by which the application changes a shop. A request is only written, an
// answer only read; the caller pairs the answer's results with the rows it
// sent by position, never by id.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/catalog_records.hpp"
#include "tavo_connector/json_value.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

// Field name → any JSON value. The map keeps its keys in byte order, the
// order in which they are written, whatever order they were filled in.
using FieldValues = std::map<std::string, JsonValue>;

// The change of one shop object. Written {"id","set"[,"expect"][,"force"]}:
// `expect` only when it holds an entry, `force` only when true.
struct BulkRow {
  std::uint64_t id = 0;  // 0 for a row that creates an object
  FieldValues set;       // new values; written even when empty
  FieldValues expect;    // values the shop must still hold (the conflict check)
  bool force = false;    // apply without the conflict check
};

// One batch of changes to one kind of object. Written
// {"entity","rows"[,"station"]}: an absent station writes no key (never
// null); an empty one writes "station":"".
struct BulkRequest {
  std::string entity;  // "product", "category", "order", "customer", "group", "cart_rule"
  std::vector<BulkRow> rows;
  std::optional<std::string> station;
};

enum class RowStatus { Ok, Conflict, Error };  // "ok", "conflict", "error"

struct RowResult {
  std::uint64_t id = 0;
  RowStatus status = RowStatus::Ok;
  std::optional<std::string> message;  // absent or null: none
  std::optional<FieldValues> current;  // the shop's values, for a conflict; absent or null: none
};

struct BulkResponse {
  std::vector<RowResult> results;  // one per row, in the order of the rows
  std::vector<ProductRow> rows;    // catalog rows after the write; absent: none; null fails
};

// Why a bulk call failed. `answer_lost` is set when the request went out
// and no valid answer came back (the connection broke or stalled, the answer
// was cut or unreadable): the shop may have applied the batch, so its rows
// are neither done nor surely undone. A refusal the shop answered, or a
// request that never left, has it unset.
struct BulkFailure : tavo_core::AppError {
  // Any error converts: a failure is a lost answer only when said so.
  BulkFailure(tavo_core::AppError error, bool lost = false)  // NOLINT(google-explicit-constructor)
      : tavo_core::AppError(std::move(error)), answer_lost(lost) {}

  bool operator==(const tavo_core::AppError& other) const {
    return static_cast<const tavo_core::AppError&>(*this) == other;
  }

  bool answer_lost = false;
};

using BulkResult = std::expected<BulkResponse, BulkFailure>;

const tavo_base::json::Kind& tavo_json_kind(const BulkRow*);
const tavo_base::json::Kind& tavo_json_kind(const BulkRequest*);
const tavo_base::json::Kind& tavo_json_kind(const RowStatus*);
const tavo_base::json::Kind& tavo_json_kind(const RowResult*);
const tavo_base::json::Kind& tavo_json_kind(const BulkResponse*);

}  // namespace tavo_connector
