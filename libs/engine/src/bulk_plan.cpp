// From a plan's changes to the rows, entity and batch size of its requests.

#include <algorithm>
#include <map>

#include "tavo_engine/bulk_run.hpp"
#include "tavo_engine/encoders.hpp"

namespace tavo_engine {

namespace {

using tavo_core::AppError;

// The table's entry of the change's field, when it is one of the entity's.
std::expected<const BulkField*, AppError> field_of(Entity entity, const Change& change) {
  const BulkField* field = bulk_field(change.field);
  if (!field) return std::unexpected(AppError::validation("champ inconnu : " + change.field));
  if (field->entity != entity) {
    return std::unexpected(
        AppError::validation("champ " + change.field + " hors de l'entité " + std::string(entity_name(entity))));
  }
  return field;
}

// Images make a request heavy on the shop (it fetches and resizes them), so
// a creation that lists images weighs as much as the images themselves.
std::size_t batch_size_of(const BulkField& field, const Change& change) {
  if (field.weight == Weight::HeavyOrImages && change.new_value.find("\"images\"") != std::string::npos) {
    return batch_size(Weight::Images);
  }
  return batch_size(field.weight);
}

}  // namespace

std::expected<void, AppError> check_plan(Entity entity, std::span<const Change> changes) {
  for (const Change& change : changes) {
    if (auto field = field_of(entity, change); !field) return std::unexpected(std::move(field.error()));
  }
  return {};
}

std::expected<BulkPlan, AppError> prepare_bulk(Entity entity, std::span<const Change> changes, bool force) {
  BulkPlan plan;
  plan.entity = std::string(entity_name(entity));
  plan.batch_size = batch_size(Weight::Light);
  // The row of each object's single-valued fields, by plan key.
  std::map<std::uint64_t, std::size_t> shared_row;
  for (std::size_t at = 0; at < changes.size(); ++at) {
    const Change& change = changes[at];
    auto found = field_of(entity, change);
    if (!found) return std::unexpected(std::move(found.error()));
    const BulkField& field = **found;
    plan.batch_size = std::min(plan.batch_size, batch_size_of(field, change));

    std::size_t index = plan.rows.size();
    if (!carries_own_key(field)) index = shared_row.try_emplace(change.product_id, index).first->second;
    if (index == plan.rows.size()) {
      PreparedRow& fresh = plan.rows.emplace_back();
      fresh.key = change.product_id;
      fresh.row.id = change.product_id;
      fresh.row.force = force;
    }
    PreparedRow& target = plan.rows[index];
    target.lines.push_back(static_cast<std::uint32_t>(at));
    // The shop creates the object: its id is the shop's to give.
    if (creates_object(field)) target.row.id = 0;
    target.row.set.insert_or_assign(change.field, set_value(field, change));
    if (force || field.expect == Expect::Never) continue;
    if (field.expect == Expect::UnlessOldEmpty && change.old_value.empty()) continue;
    const std::string_view key = field.expect_as.empty() ? field.name : field.expect_as;
    target.row.expect.insert_or_assign(std::string(key), json_value(change.field, change.old_value));
  }
  // Rows go in ascending key order; rows of one key keep the plan's order.
  std::stable_sort(plan.rows.begin(), plan.rows.end(),
                   [](const PreparedRow& a, const PreparedRow& b) { return a.key < b.key; });
  return plan;
}

}  // namespace tavo_engine
