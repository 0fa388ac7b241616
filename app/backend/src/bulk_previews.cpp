// "field_preview" and "price_preview": plan a change of many products from
// the catalog cache and keep it as the session's pending plan.

#include <algorithm>
#include <variant>

#include "command_support.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_app_lib/previews.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_core/fields.hpp"
#include "tavo_store/store.hpp"
#include "tavo_engine/catalog_cache.hpp"

namespace tavo_app_lib {

namespace bulk {

namespace {

namespace fields = tavo_core::fields;
namespace price = tavo_core::price;
using tavo_store::Snapshot;
using tavo_store::journal::Change;

// Mixing terms and rotations of the two previews' plan ids.
constexpr std::uint64_t kFieldPlanMixing = 0x5EED;
// Different rotations put the same count on different bits: 3 changes enter a field plan's id as 3
// shifted by 24 and a price plan's as 3 shifted by 32.
constexpr unsigned kFieldPlanRotation = 24;
constexpr unsigned kPricePlanRotation = 32;

// One read of the selection under the store's lock. A product selected
// twice is planned once: a plan never holds two changes of one field of one
// product.
std::expected<std::vector<Snapshot>, AppError> read_snapshots(catalog::Session& session,
                                                              std::span<const std::uint64_t> ids) {
  // Works on a copy, because the span is a read-only view of the caller's ids.
  std::vector<std::uint64_t> distinct(ids.begin(), ids.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return session.catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(distinct); });
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

// The value field's current text as the change records it.
std::string current_value(const Snapshot& snapshot, fields::ValueField field) {
  // Three of the fields are kept as text in the snapshot; the cost price is a decimal and is
  // printed at its own scale.
  switch (field) {
    case fields::ValueField::Reference:
      return snapshot.reference;
    case fields::ValueField::Ean13:
      return snapshot.ean13;
    case fields::ValueField::Weight:
      return snapshot.weight;
    case fields::ValueField::WholesalePrice:
      return snapshot.wholesale_price.to_string();
  }
  return {};
}

// The names stand in the order of the variant's alternatives, since index() picks one. An
// alternative added without a name here would read past the end of the array.
const char* field_plan_kind(const FieldOp& op) {
  static constexpr const char* kKinds[] = {"active", "stock", "value"};
  return kKinds[op.variant.index()];
}

// Why one EAN-13 code cannot be planned: set on several products, or
// already carried by another product than those it is set on.
std::expected<std::optional<std::string>, AppError> ean_conflict(catalog::Session& session, const std::string& code,
                                                                 const std::vector<Change>& changes) {
  // Nothing is written when nothing changes, so a selected product that
  // already carries the code is no conflict.
  if (changes.empty()) return std::nullopt;
  // The products about to receive the code are handed to the search, so that it looks for an owner
  // among the others.
  std::vector<std::uint64_t> changed_ids;
  changed_ids.reserve(changes.size());
  for (const Change& change : changes) changed_ids.push_back(change.product_id);
  auto owners = session.catalog_store->with(
      [&](tavo_store::Store& store) { return store.ean_used_by(code, changed_ids); });
  if (!owners) return std::unexpected(owners.error());
  // One operation sets the same code on each changed product, so two changes are already a
  // conflict. This message takes precedence over an existing owner.
  if (changes.size() >= 2) {
    return code + " serait posé sur " + std::to_string(changes.size()) + " produits : un EAN doit être unique";
  }
  // Names the first owner found, even if there are several.
  if (!owners->empty()) return code + " est déjà utilisé par " + owners->front().reference;
  return std::nullopt;
}

}  // namespace

// Normalizes the value once, compares each cached product with the target, and keeps a change
// where they differ. A value that cannot be applied is not an error return: the reason goes into
// blocked_reason and the pending plan is dropped. Error returns happen before the slot is touched.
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
    auto normalized = fields::normalize(value_op->field, value_op->value);
    if (normalized) {
      planned_value = std::move(*normalized);
    } else {
      out.blocked_reason = std::move(normalized.error());
    }
  }

  std::vector<Change> changes;
  for (const Snapshot& snapshot : *snapshots) {
    std::optional<Change> change;
    if (const auto* active = std::get_if<FieldOp::Active>(&op.variant)) {
      // A product already in the wanted state gets no change and ends up in the unchanged count.
      if (snapshot.active != active->active) {
        change = Change{snapshot.id, "active", bool_text(snapshot.active), bool_text(active->active)};
      }
    } else if (const auto* stock = std::get_if<FieldOp::Stock>(&op.variant)) {
      const fields::StockPlan plan = fields::plan_stock(snapshot.quantity, *stock);
      if (plan.changed) {
        change = Change{snapshot.id, "quantity", std::to_string(snapshot.quantity), std::to_string(plan.quantity)};
        // Counts changed products only, and goes on counting past the line cap.
        if (plan.quantity < 0) ++out.negative;
      }
    } else {
      std::string before = current_value(snapshot, value_op->field);
      // The old text is still needed for this comparison, so it is moved into the change only
      // afterwards.
      if (auto after = fields::plan_set_value(value_op->field, before, planned_value, value_op->only_if_empty)) {
        change = Change{snapshot.id, std::string(tavo_base::json::enum_name(value_op->field)), std::move(before),
                        std::move(*after)};
      }
    }
    if (!change) continue;
    // The cap limits the displayed lines, not the plan: 2500 changes give 2000 lines, and all 2500
    // are stored. The line copies its texts from the change, so it must be built before the move
    // below.
    if (out.lines.size() < kPreviewLineCap) {
      out.lines.push_back({snapshot.id, snapshot.reference, snapshot.name, change->old_value, change->new_value});
    }
    changes.push_back(std::move(*change));
  }

  // Skipped when the value was already refused, which keeps the first reason, and for an empty
  // code, since clearing codes cannot create a duplicate.
  if (value_op && value_op->field == fields::ValueField::Ean13 && !out.blocked_reason && !planned_value.empty()) {
    auto conflict = ean_conflict(**session, planned_value, changes);
    if (!conflict) return std::unexpected(conflict.error());
    out.blocked_reason = std::move(*conflict);
  }

  // The label, the counts and the id all use changes.size(), so they come before the changes are
  // moved into the plan.
  out.label = field_label(op, changes.size());
  out.selected = ids.size();
  out.changed = changes.size();
  // Ids 7, 7, 9, 12 with 12 absent from the cache give selected 4 but two snapshots; with one
  // change, unchanged is 1. The two counts therefore need not add up to selected.
  out.unchanged = snapshots->size() - changes.size();
  out.plan_id =
      current.issue_plan_id(plan_id(host.clock().unix_seconds(), kFieldPlanMixing, changes.size(), kFieldPlanRotation));
  // A blocked preview still carries an id, but clearing the slot means nothing waits under it, and
  // an earlier plan cannot be applied in its place.
  if (out.blocked_reason) {
    (*session)->pending_plan.clear();
  } else {
    (*session)->pending_plan.store(
        Pending{out.plan_id, field_plan_kind(op), out.label, field_params(op), std::move(changes), std::nullopt});
  }
  return out;
}

// Plans each cached product, sums the percentage moves, then orders and trims the lines for
// display. Lines and changes are separate lists: a line whose price is not positive is shown but
// never enters the plan.
std::expected<Preview, AppError> price_preview(const Host& host, const catalog::Current& current,
                                               std::span<const std::uint64_t> ids, const price::PriceOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto snapshots = read_snapshots(**session, ids);
  if (!snapshots) return std::unexpected(snapshots.error());

  Preview out;
  std::vector<Change> changes;
  std::vector<PreviewLine> lines;
  tavo_base::Decimal change_sum;
  const tavo_base::Decimal hundred = tavo_base::Decimal::from_int(100);
  // Arithmetic that leaves the decimal range is the user's to correct (an
  // absurd price or rate), not a fault of the application.
  const auto refused = [](std::uint64_t id, const std::string& why) {
    return AppError::validation("produit " + std::to_string(id) + " : " + why);
  };
  for (const Snapshot& snapshot : *snapshots) {
    auto planned = price::plan_line({snapshot.price, snapshot.wholesale_price, snapshot.tax_rate, snapshot.id}, op);
    // One product out of range ends the whole preview, before the pending plan is replaced.
    if (!planned) return std::unexpected(refused(snapshot.id, planned.error()));
    // A successful but empty result means the product has no planned line; it is counted as
    // unchanged.
    if (!*planned) continue;
    const price::PlannedLine& line = **planned;
    // A line with several alerts adds to several counters, so their sum can exceed the number of
    // lines.
    for (const price::Alert alert : line.alerts) {
      switch (alert) {
        case price::Alert::NotPositive:
          ++out.blocked;
          break;
        case price::Alert::BelowCost:
          ++out.below_cost;
          break;
        case price::Alert::BigChange:
          ++out.big_change;
          break;
        case price::Alert::RaisedToFloor:
          ++out.raised_to_floor;
          break;
      }
    }
    if (!line.has(price::Alert::NotPositive)) {
      changes.push_back({snapshot.id, "price", line.old_price.to_string(), line.new_price.to_string()});
      // A move from zero has no percentage and would divide by zero. Such a change adds nothing to
      // the sum, though it stays in the plan and in the divisor of the average.
      if (!line.old_price.is_zero()) {
        // Each step yields nothing on overflow and passes that on, so one test at the end covers
        // all four. From 20 to 25: 5, then 500, then 25 percent added to the sum.
        const auto moved = line.new_price.checked_sub(line.old_price);
        const auto scaled = moved ? moved->checked_mul(hundred) : std::nullopt;
        const auto share = scaled ? scaled->checked_div(line.old_price) : std::nullopt;
        const auto sum = share ? change_sum.checked_add(*share) : std::nullopt;
        if (!sum) return std::unexpected(refused(snapshot.id, std::string(price::kOutOfRange)));
        change_sum = *sum;
      }
    }
    lines.push_back({snapshot.id, snapshot.reference, snapshot.name, snapshot.wholesale_price.to_string(),
                     line.old_price.to_string(), line.new_price.to_string(), line.new_price_ttc.to_string(),
                     line.margin ? std::optional(line.margin->to_string()) : std::nullopt, line.alerts});
  }

  // Snapshots come by ascending id, so a stable partition keeps that order
  // inside both groups.
  std::stable_partition(lines.begin(), lines.end(), [](const PreviewLine& line) { return !line.alerts.empty(); });
  // Both counts are taken before the trim, so they cover lines the answer leaves out.
  out.changed = lines.size();
  out.unchanged = snapshots->size() - lines.size();
  // Trimming after the partition cuts lines without alerts first: with 2500 lines, 30 alerts on
  // the highest ids still reach the answer.
  if (lines.size() > kPreviewLineCap) lines.resize(kPreviewLineCap);
  out.lines = std::move(lines);
  // With no change there is nothing to divide by, and the average keeps its default "0".
  if (!changes.empty()) {
    // A divisor of one or more never overflows the quotient.
    const auto average = change_sum.checked_div(tavo_base::Decimal::from_uint(changes.size()));
    // Moves of 25 and -10 percent sum to 15 and give 7.5.
    out.avg_change = average.value_or(tavo_base::Decimal()).round(1).to_string();
  }
  out.selected = ids.size();
  out.label = price_label(op);
  // The count used is that of the changes, without the blocked lines. An id is issued and the plan
  // stored even when there are none, so the earlier plan is replaced in each case.
  out.plan_id = current.issue_plan_id(plan_id(host.clock().unix_seconds(), 0, changes.size(), kPricePlanRotation));
  (*session)->pending_plan.store(
      Pending{out.plan_id, "price", out.label, tavo_base::json::write(op), std::move(changes), std::nullopt});
  return out;
}

}  // namespace bulk

namespace {

// The bulk:: prefix on the call below is required: the plain name would find this handler instead
// of the planner.
Reply field_preview(State& state, const Invocation& call) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  TAVO_ARG(ids, args.required<std::vector<std::uint64_t>>("ids"));
  TAVO_ARG(op, args.required<bulk::FieldOp>("op"));
  return answer(bulk::field_preview(*state.host, state.current, ids, op));
}

Reply price_preview(State& state, const Invocation& call) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  TAVO_ARG(ids, args.required<std::vector<std::uint64_t>>("ids"));
  TAVO_ARG(op, args.required<tavo_core::price::PriceOp>("op"));
  return answer(bulk::price_preview(*state.host, state.current, ids, op));
}

}  // namespace

// The unqualified names are the handlers above, which unpack the arguments before calling the
// planners.
void add_preview_commands(std::vector<Command>& out) {
  out.push_back({"field_preview", Runs::Task, field_preview});
  out.push_back({"price_preview", Runs::Task, price_preview});
}

}  // namespace tavo_app_lib
