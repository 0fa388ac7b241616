#pragma once
// The one road by which a preview's plan becomes the session's pending plan.

#include <cstdint>

#include "bulk/pending.hpp"

namespace tavo_app_lib::catalog {
class Current;
struct Session;
}  // namespace tavo_app_lib::catalog

namespace tavo_app_lib::bulk {

// Replaces the session's pending plan with `plan`, under the id the process's
// register issues for `formula_id` (the preview's own formula): never an id
// issued before in this process, whatever the preview or the session, so a
// dialog left open on an older preview can never apply a newer plan. A plan
// without an entity gets its kind's (`plan_entity`). Returns the id.
std::uint64_t store_plan(const catalog::Current& current, catalog::Session& session, std::uint64_t formula_id,
                         Pending plan);

}  // namespace tavo_app_lib::bulk
