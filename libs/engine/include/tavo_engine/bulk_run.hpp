#pragma once
// Writes one plan to the shop: one bulk row per object, sent in batches with
// the values the plan expects the shop to hold, each answer turned into
// per-object outcomes and written back into the catalog cache. The caller
// (the apply command) journals the outcomes and shows the progress through
// the two callbacks; the run itself knows neither the journal nor the page.
//
// Threads: the run blocks on each shop request. The cancel flag is only
// read, before each batch, so a cancel never cuts a request in flight. The
// catalog cache's lock is taken only around the cache writes of one batch.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_base/guarded.hpp"
#include "tavo_connector/bulk.hpp"
#include "tavo_engine/bulk_fields.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_base::json {
class Kind;
}
namespace tavo_connector {
class ShopConnector;
}
namespace tavo_store {
class Store;
}

namespace tavo_engine {

using tavo_store::journal::Change;
using tavo_store::journal::ChangeOutcome;

// One row the shop answered "conflict" or "error".
struct LineResult {
  std::uint64_t id = 0;  // the plan's key of the row
  std::string status;    // "ok", "conflict" or "error"
  std::optional<std::string> message;
  std::optional<std::string> current;  // the shop's value of the row's first field

  bool operator==(const LineResult&) const = default;
};

struct RunReport {
  std::uint64_t ok = 0;
  std::uint64_t conflicts = 0;
  std::uint64_t errors = 0;
  std::uint64_t not_sent = 0;
  // Why the run stopped early, or why the cache or the category tree was
  // left unrefreshed.
  std::optional<std::string> stopped;
  std::vector<LineResult> problems;
  // Not part of the answer: a request was lost in transport, so the shop may
  // have applied rows the cache never heard of.
  bool answer_lost = false;

  bool operator==(const RunReport&) const = default;
};

// The "bulk-progress" payload, after each answered batch.
struct BulkProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t batch = 0;
  std::uint64_t batches = 0;

  bool operator==(const BulkProgress&) const = default;
};

const tavo_base::json::Kind& tavo_json_kind(const LineResult*);
const tavo_base::json::Kind& tavo_json_kind(const RunReport*);
const tavo_base::json::Kind& tavo_json_kind(const BulkProgress*);

// A row ready to send, with the plan key that journals its outcome (a
// creation goes out with id 0 but is still journalled under its key) and
// the positions in the plan of the changes it carries, each of them one
// journal line that takes the row's outcome.
struct PreparedRow {
  std::uint64_t key = 0;
  tavo_connector::BulkRow row;
  std::vector<std::uint32_t> lines;
};

// How a plan goes to the shop: its rows in ascending key order, the one kind
// of object they change, and how many rows one request carries. The
// single-valued fields of one object share a row; a change of a field whose
// value names its own object (a specific price, a combination, an image, a
// creation) is a row of its own, after the object's earlier rows.
struct BulkPlan {
  std::vector<PreparedRow> rows;
  std::string entity;
  std::size_t batch_size = 500;
};

// Whether every change names a field of the table that belongs to the
// plan's entity; Validation "champ inconnu : {}" or "champ {} hors de
// l'entité {}" for the first that does not.
std::expected<void, tavo_core::AppError> check_plan(Entity entity, std::span<const Change> changes);

// The plan's rows, or check_plan's refusal: nothing of a plan that names an
// unknown field is sent, rather than a guess of what the shop should do.
std::expected<BulkPlan, tavo_core::AppError> prepare_bulk(Entity entity, std::span<const Change> changes, bool force);

using OutcomeSink = std::function<void(std::vector<ChangeOutcome>)>;
using ProgressSink = std::function<void(BulkProgress)>;

// Never fails as a whole: a plan prepare_bulk refuses, or a refused or lost
// request, stops the run and is reported; per-row refusals are outcomes.
RunReport run_bulk_as(tavo_connector::ShopConnector& connector, tavo_base::Guarded<tavo_store::Store>& store,
                      const std::optional<std::string>& station, Entity entity, std::span<const Change> changes,
                      const OutcomeSink& on_outcomes, const ProgressSink& on_progress, const std::atomic<bool>& cancel,
                      bool force);

}  // namespace tavo_engine
