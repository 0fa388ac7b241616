// From a plan's changes to the rows, entity and batch size of its requests.

#include <algorithm>
#include <map>
#include <set>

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
    return std::unexpected(AppError::validation("champ " + change.field + " hors de l'entité " +
                                                std::string(entity_name(entity))));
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
  std::map<std::uint64_t, tavo_connector::BulkRow> by_key;
  std::set<std::uint64_t> creations;
  for (const Change& change : changes) {
    auto found = field_of(entity, change);
    if (!found) return std::unexpected(std::move(found.error()));
    const BulkField& field = **found;
    plan.batch_size = std::min(plan.batch_size, batch_size_of(field, change));
    if (creates_object(field)) creations.insert(change.product_id);

    auto [row, created] = by_key.try_emplace(change.product_id);
    if (created) {
      row->second.id = change.product_id;
      row->second.force = force;
    }
    tavo_connector::BulkRow& target = row->second;
    target.set.insert_or_assign(change.field, set_value(field, change));
    if (force || field.expect == Expect::Never) continue;
    if (field.expect == Expect::UnlessOldEmpty && change.old_value.empty()) continue;
    const std::string_view key = field.expect_as.empty() ? field.name : field.expect_as;
    target.expect.insert_or_assign(std::string(key), json_value(change.field, change.old_value));
  }

  plan.rows.reserve(by_key.size());
  for (auto& [key, row] : by_key) {
    if (creations.contains(key)) row.id = 0;
    plan.rows.push_back(PreparedRow{key, std::move(row)});
  }
  return plan;
}

}  // namespace tavo_engine
