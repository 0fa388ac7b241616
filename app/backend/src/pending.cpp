/*
 * Keeps one plan waiting between its preview and its use. Storing a plan replaces the one before,
 * and taking it by id empties the slot, so a second take fails. The register keeps the issued ids
 * distinct.
 */
#include "tavo_app_lib/pending.hpp"

#include <bit>

namespace tavo_app_lib::bulk {

std::uint64_t plan_id(std::uint64_t now_seconds, std::uint64_t mixing, std::uint64_t count, unsigned rotation) {
  return (now_seconds ^ mixing ^ std::rotl(count, static_cast<int>(rotation))) & kPlanIdMask;
}

std::uint64_t PlanIdRegister::issue(std::uint64_t formula_id) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = formula_id & kPlanIdMask;
  if (issued_.contains(id)) {
    // The search starts after the last id issued, and the mask keeps each candidate in range.
    id = (last_ + 1) & kPlanIdMask;
    while (issued_.contains(id)) id = (id + 1) & kPlanIdMask;
  }
  issued_.insert(id);
  last_ = id;
  return id;
}

std::uint64_t PendingSlot::store(Pending plan) {
  const std::uint64_t id = plan.id;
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
  plan_.reset();
  return taken;
}

void PendingSlot::clear() {
  // Declared before the lock, so the old plan is destroyed once the mutex is free again.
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
