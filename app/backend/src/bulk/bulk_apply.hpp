#pragma once
// "bulk_apply": the second step of every edit. Takes the session's pending
// plan, journals it as one action, writes it to the shop in batches while
// each batch's outcomes are journalled and "bulk-progress" reaches the page,
// and closes the action as done or stopped.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_engine/bulk_run.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_base::json {
class Kind;
}
namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::bulk {

struct ApplyResult {
  std::int64_t action_id = 0;
  std::string label;
  tavo_engine::RunReport report;
};
const tavo_base::json::Kind& tavo_json_kind(const ApplyResult*);

// A plan may name one single-valued field of one object twice: the two
// become one change at the first one's place, expecting the first old value
// and writing the last new value. Changes of a field whose value names its
// own object (specific prices, combinations, images, creations) are never
// merged: each is its own row and its own journal line.
std::vector<tavo_store::journal::Change> merge_repeated_changes(std::vector<tavo_store::journal::Change> changes);

// A failed shop request is not a failure of the command: the report and the
// journal action say where the run stopped.
std::expected<ApplyResult, tavo_core::AppError> bulk_apply(Host& host, const catalog::Current& current,
                                                           JournalState& journal, std::uint64_t plan_id);

}  // namespace tavo_app_lib::bulk
