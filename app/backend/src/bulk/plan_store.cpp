/*
 * Gives a plan its issued id and any missing entity, then moves it into the session's pending
 * slot.
 */
#include "bulk/plan_store.hpp"

#include "catalog/catalog.hpp"

namespace tavo_app_lib::bulk {

std::uint64_t store_plan(const catalog::Current& current, catalog::Session& session, std::uint64_t formula_id,
                         Pending plan) {
  // Overwrites whatever id the caller had set.
  plan.id = current.issue_plan_id(formula_id);
  if (!plan.entity) plan.entity = plan_entity(plan.kind);
  return session.pending_plan.store(std::move(plan));
}

}  // namespace tavo_app_lib::bulk
