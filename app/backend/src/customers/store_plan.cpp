/*
 * Turns a prepared list of changes into a stored bulk plan and returns the id that the store gives
 * back.
 */
#include "customers/customers.hpp"

#include "bulk/plan_store.hpp"
#include "catalog/catalog.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"

namespace tavo_app_lib::customers {

namespace {
constexpr std::uint64_t kPlanMixing = 0x5C;
constexpr unsigned kPlanRotation = 26;
}  // namespace

std::uint64_t store_plan(const Host& host, const catalog::Current& current, catalog::Session& session,
                         std::string_view kind, std::string label, std::vector<tavo_store::journal::Change> changes) {
  // The changes are counted here, before the next statement moves the vector away; the time part
  // has a resolution of one second.
  const std::uint64_t formula_id =
      bulk::plan_id(host.clock().unix_seconds(), kPlanMixing, changes.size(), kPlanRotation);
  return bulk::store_plan(current, session, formula_id,
                          {.kind = std::string(kind), .label = std::move(label), .changes = std::move(changes)});
}

}  // namespace tavo_app_lib::customers
