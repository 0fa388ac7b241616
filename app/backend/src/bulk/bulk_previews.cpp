// "field_preview" and "price_preview": plan a change of many products from
// the catalog cache and keep it as the session's pending plan.

#include <algorithm>
#include <variant>

#include "bulk/plan_store.hpp"
#include "bulk/previews.hpp"
#include "bulk/snapshots.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_core/field_plan.hpp"
#include "tavo_core/fields.hpp"
#include "tavo_core/price_plan.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;
using tavo_core::AppError;

namespace bulk {

namespace {

namespace fields = tavo_core::fields;
namespace price = tavo_core::price;
using tavo_store::Snapshot;
using tavo_store::journal::Change;

// Mixing terms and rotations of the two previews' plan ids.
constexpr std::uint64_t kFieldPlanMixing = 0x5EED;
constexpr unsigned kFieldPlanRotation = 24;
// price_preview passes 0 as its mixing term, so it needs no constant for that here.
constexpr unsigned kPricePlanRotation = 32;

const char* field_plan_kind(const FieldOp& op) {
  static constexpr const char* kKinds[] = {"active", "stock", "value"};
  // The table follows the order of the alternatives in FieldOp: Active is index 0, Stock 1, Value
  // 2. An alternative added or moved there needs the same change here, or the index picks the
  // wrong kind or runs past the end.
  return kKinds[op.variant.index()];
}

// Why one EAN-13 code cannot be planned: set on several products, or
// already carried by another product than those it is set on.
std::expected<std::optional<std::string>, AppError> ean_conflict(catalog::Session& session, const std::string& code,
                                                                 const std::vector<Change>& changes) {
  // Nothing is written when nothing changes, so a selected product that
  // already carries the code is no conflict.
  if (changes.empty()) return std::nullopt;
  std::vector<std::uint64_t> changed_ids;
  changed_ids.reserve(changes.size());
  for (const Change& change : changes) changed_ids.push_back(change.product_id);
  // The ids being changed go along with the code, so that products about to receive it are not
  // taken for foreign owners. The query comes before the size test, so a store failure is returned
  // even when several products would get the code.
  auto owners =
      session.catalog_store->with([&](tavo_store::Store& store) { return store.ean_used_by(code, changed_ids); });
  if (!owners) return std::unexpected(owners.error());
  if (changes.size() >= 2) {
    return code + " serait posé sur " + std::to_string(changes.size()) + " produits : un EAN doit être unique";
  }
  if (!owners->empty()) return code + " est déjà utilisé par " + owners->front().reference;
  return std::nullopt;
}

}  // namespace

// Reads the selected products, turns op into planned changes and stores them for bulk_apply,
// unless a blocked_reason was found. Session and store errors end the call; a bad value or an EAN
// conflict is part of a normal answer.
std::expected<FieldPreview, AppError> field_preview(const Host& host, const catalog::Current& current,
                                                    std::span<const std::uint64_t> ids, const FieldOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto snapshots = read_snapshots(**session, ids);
  if (!snapshots) return std::unexpected(snapshots.error());

  FieldPreview out;
  const auto* value_op = std::get_if<FieldOp::Value>(&op.variant);
  std::string planned_value;
  if (value_op) {
    // A value that cannot be normalised does not end the call: its error becomes blocked_reason
    // and planned_value stays empty.
    auto normalized = fields::normalize(value_op->field, value_op->value);
    if (normalized) {
      planned_value = std::move(*normalized);
    } else {
      out.blocked_reason = std::move(normalized.error());
    }
  }

  fields::ProductPlan plan;
  if (const auto* active = std::get_if<FieldOp::Active>(&op.variant)) {
    plan = fields::plan_active(*snapshots, active->active);
  } else if (const auto* stock = std::get_if<FieldOp::Stock>(&op.variant)) {
    plan = fields::plan_quantities(*snapshots, *stock);
  } else {
    // Active and Stock are ruled out by now, so the variant holds a Value and value_op is not
    // null.
    plan = fields::plan_values(*snapshots, *value_op, planned_value);
  }
  out.negative = plan.negative;
  std::vector<Change> changes;
  changes.reserve(plan.changes.size());
  for (fields::ProductChange& planned : plan.changes) {
    // planned.at is a position in snapshots, not a product id.
    const Snapshot& snapshot = (*snapshots)[planned.at];
    if (out.lines.size() < kPreviewLineCap) {
      out.lines.push_back(
          {snapshot.id, snapshot.reference, snapshot.name, planned.change.old_value, planned.change.new_value});
    }
    // Beyond the cap a change is still planned, just not shown. The move must follow the push
    // above, which copies the old and new values out of the change.
    changes.push_back(std::move(planned.change));
  }

  // An empty EAN may go on many products at once, so it skips the uniqueness test. A reason found
  // earlier is kept rather than replaced.
  if (value_op && value_op->field == fields::ValueField::Ean13 && !out.blocked_reason && !planned_value.empty()) {
    auto conflict = ean_conflict(**session, planned_value, changes);
    if (!conflict) return std::unexpected(conflict.error());
    out.blocked_reason = std::move(*conflict);
  }

  out.label = field_label(op, changes.size());
  // Ids without a snapshot count in selected alone: 10 ids giving 9 snapshots and 4 changes yield
  // selected 10, changed 4, unchanged 5. The counts must be taken before changes is moved into the
  // plan.
  out.selected = ids.size();
  out.changed = changes.size();
  out.unchanged = snapshots->size() - changes.size();
  const std::uint64_t formula_id =
      plan_id(host.clock().unix_seconds(), kFieldPlanMixing, changes.size(), kFieldPlanRotation);
  if (out.blocked_reason) {
    // The answer still gets an id, but no plan stands behind it. Clearing also drops the plan of
    // an earlier preview, which would otherwise stay pending after this refusal.
    out.plan_id = current.issue_plan_id(formula_id);
    (*session)->pending_plan.clear();
  } else {
    out.plan_id = store_plan(
        current, **session, formula_id,
        {.kind = field_plan_kind(op), .label = out.label, .params = field_params(op), .changes = std::move(changes)});
  }
  return out;
}

// Takes the same path as field_preview but has no blocking reason: the alerts are reported as
// counts, and the plan is stored whatever they say. It is stored even without changes; bulk_apply
// sends nothing for such a plan.
std::expected<Preview, AppError> price_preview(const Host& host, const catalog::Current& current,
                                               std::span<const std::uint64_t> ids, const price::PriceOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto snapshots = read_snapshots(**session, ids);
  if (!snapshots) return std::unexpected(snapshots.error());

  auto plan = price::plan_prices(*snapshots, op);
  // Arithmetic that leaves the decimal range is the user's to correct (an
  // absurd price or rate), not a fault of the application.
  if (!plan) return std::unexpected(AppError::validation(std::move(plan.error())));

  Preview out;
  out.blocked = plan->not_positive;
  out.below_cost = plan->below_cost;
  out.big_change = plan->big_change;
  out.raised_to_floor = plan->raised_to_floor;
  // Both counts come from the full plan, while the lines below stop at kPreviewLineCap.
  out.changed = plan->lines.size();
  out.unchanged = snapshots->size() - plan->lines.size();
  out.lines.reserve(std::min(plan->lines.size(), kPreviewLineCap));
  for (const price::PricedProduct& priced : plan->lines) {
    if (out.lines.size() == kPreviewLineCap) break;
    const Snapshot& snapshot = (*snapshots)[priced.at];
    const price::PlannedLine& line = priced.line;
    out.lines.push_back({snapshot.id, snapshot.reference, snapshot.name, snapshot.wholesale_price.to_string(),
                         line.old_price.to_string(), line.new_price.to_string(), line.new_price_ttc.to_string(),
                         line.margin ? std::optional(line.margin->to_string()) : std::nullopt, line.alerts});
  }
  std::vector<Change> changes = std::move(plan->changes);
  // Without changes there is no average to show, and avg_change keeps its initial value.
  if (!changes.empty()) out.avg_change = plan->average_change.to_string();
  out.selected = ids.size();
  out.label = price_label(op);
  const std::uint64_t formula_id = plan_id(host.clock().unix_seconds(), 0, changes.size(), kPricePlanRotation);
  out.plan_id = store_plan(
      current, **session, formula_id,
      {.kind = "price", .label = out.label, .params = tavo_base::json::write(op), .changes = std::move(changes)});
  return out;
}

}  // namespace bulk

}  // namespace tavo_app_lib
