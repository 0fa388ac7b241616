/*
 * Ties plan kinds to the shop object they write, makes plan ids unique, and holds one waiting plan
 * until it is taken, replaced or dropped. An id starts as plan_id's formula, passes through
 * PlanIdRegister, then travels inside the plan into PendingSlot, where take compares it with the
 * id asked for. The register and the slot each guard their state with their own mutex.
 */
#include "bulk/pending.hpp"

#include <bit>

namespace tavo_app_lib::bulk {

namespace {

using tavo_engine::Entity;

struct KindEntity {
  std::string_view kind;
  Entity entity;
};

// Every plan kind a preview stores, with the shop object its changes write.
constexpr KindEntity kPlanKinds[] = {
    // Catalog and product edits; combinations, images and specific prices
    // travel in product rows.
    {"active", Entity::Product},
    {"stock", Entity::Product},
    {"value", Entity::Product},
    {"price", Entity::Product},
    {"cells", Entity::Product},
    {"texts", Entity::Product},
    {"extra", Entity::Product},
    {"categories", Entity::Product},
    {"images_copy", Entity::Product},
    {"duplicate", Entity::Product},
    {"combinations", Entity::Product},
    {"combos_bulk", Entity::Product},
    {"combinations_images", Entity::Product},
    {"import", Entity::Product},
    {"promo", Entity::Product},
    {"promo_dates", Entity::Product},
    {"promo_delete", Entity::Product},
    // Category edits.
    {"category_create", Entity::Category},
    {"category_rename", Entity::Category},
    {"category_active", Entity::Category},
    {"category_move", Entity::Category},
    {"category_delete", Entity::Category},
    {"category_image", Entity::Category},
    {"category_texts", Entity::Category},
    // Orders, customers, groups, cart rules.
    {"order_state", Entity::Order},
    {"order_tracking", Entity::Order},
    {"customer_groups", Entity::Customer},
    {"customer_newsletter", Entity::Customer},
    {"customer_import", Entity::Customer},
    {"group_create", Entity::Group},
    {"group_update", Entity::Group},
    {"group_delete", Entity::Group},
    {"cart_rules_purge", Entity::CartRule},
};

}  // namespace

std::optional<Entity> plan_entity(std::string_view kind) {
  for (const KindEntity& known : kPlanKinds) {
    if (known.kind == kind) return known.entity;
  }
  return std::nullopt;
}

std::optional<Entity> replay_entity(std::string_view action_kind,
                                    std::span<const tavo_store::journal::Change> changes) {
  if (auto entity = plan_entity(action_kind)) return entity;
  std::optional<Entity> common;
  for (const auto& change : changes) {
    const tavo_engine::BulkField* field = tavo_engine::bulk_field(change.field);
    // An unknown field or a second entity ends the search with none. An empty list of changes also
    // gives none, as common is never set.
    if (!field || (common && *common != field->entity)) return std::nullopt;
    common = field->entity;
  }
  return common;
}

std::uint64_t plan_id(std::uint64_t now_seconds, std::uint64_t mixing, std::uint64_t count, unsigned rotation) {
  // The rotation lifts the count into higher bits: a count of 3 rotated by 24 becomes 50331648
  // before the XOR.
  return (now_seconds ^ mixing ^ std::rotl(count, static_cast<int>(rotation))) & kPlanIdMask;
}

std::uint64_t PlanIdRegister::issue(std::uint64_t formula_id) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = formula_id & kPlanIdMask;
  if (issued_.contains(id)) {
    // last_ is the latest id issued, not the highest. If 5 was issued last and the formula gives 5
    // again, 6 is tried, then 7 if 6 is taken; past the mask the search wraps to 0.
    id = (last_ + 1) & kPlanIdMask;
    while (issued_.contains(id)) id = (id + 1) & kPlanIdMask;
  }
  issued_.insert(id);
  last_ = id;
  return id;
}

std::uint64_t PendingSlot::store(Pending plan) {
  // Read before the move below, which empties the plan.
  const std::uint64_t id = plan.id;
  // Declared outside the locked block, so the replaced plan is destroyed after the mutex is
  // released.
  std::optional<Pending> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(plan_, std::move(plan));
  }
  return id;
}

std::expected<Pending, tavo_core::AppError> PendingSlot::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (!plan_ || plan_->id != id) {
    return std::unexpected(tavo_core::AppError::validation("aperçu périmé : relancez l'aperçu"));
  }
  Pending taken = std::move(*plan_);
  // A moved-from optional still holds a value; without the reset a second take could match again.
  plan_.reset();
  return taken;
}

void PendingSlot::clear() {
  // Declared before the lock, hence destroyed after it: the plan's memory is freed with the mutex
  // released.
  std::optional<Pending> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(plan_);
}

std::optional<std::uint64_t> PendingSlot::waiting_id() const {
  std::lock_guard lock(mutex_);
  if (!plan_) return std::nullopt;
  return plan_->id;
}

}  // namespace tavo_app_lib::bulk
