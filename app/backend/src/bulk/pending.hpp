#pragma once
// The plan waiting for "bulk_apply": every preview stores one, replacing the
// session's earlier plan; "bulk_apply" takes it by id, at most once.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_engine/bulk_fields.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib::bulk {

struct Pending {
  std::uint64_t id = 0;
  std::string kind;
  std::string label;
  std::string params;  // compact JSON, or empty
  std::vector<tavo_store::journal::Change> changes;
  std::optional<std::uint64_t> undo_of;
  // The kind of shop object every change writes: the kind's (plan_entity),
  // or for an undo or a retry that of the action it replays. "bulk_apply"
  // refuses a plan with changes and none.
  std::optional<tavo_engine::Entity> entity;
};

// The shop object a plan of this kind writes; none for the kinds that replay
// an action ("undo", "retry", "retry_force") and for unknown kinds.
std::optional<tavo_engine::Entity> plan_entity(std::string_view kind);

// The entity of a replay of an action: its kind's, else (a replay of a
// replay) the one entity its changes' fields belong to.
std::optional<tavo_engine::Entity> replay_entity(std::string_view action_kind,
                                                 std::span<const tavo_store::journal::Change> changes);

// Plan ids travel to the page as JSON numbers: keep them within the 53 bits
// a double holds exactly.
constexpr std::uint64_t kPlanIdMask = (std::uint64_t{1} << 53) - 1;

// now_seconds XOR mixing XOR rotl(count, rotation), then masked to 53 bits.
std::uint64_t plan_id(std::uint64_t now_seconds, std::uint64_t mixing, std::uint64_t count, unsigned rotation);

// The plan ids issued in this process. The formula gives the same id to two
// previews of one second with the same count, and a dialog left open on the
// first would then apply the second: an id issued before is replaced by the
// last id issued + 1 (the next free one within 53 bits).
class PlanIdRegister {
 public:
  std::uint64_t issue(std::uint64_t formula_id);

 private:
  std::mutex mutex_;
  std::unordered_set<std::uint64_t> issued_;
  std::uint64_t last_ = 0;
};

class PendingSlot {
 public:
  // Replaces the plan held, if any; returns the stored plan's id.
  std::uint64_t store(Pending plan);
  // The plan with this id, emptying the slot; Validation "aperçu périmé :
  // relancez l'aperçu" (slot unchanged) when no plan or another one waits.
  std::expected<Pending, tavo_core::AppError> take(std::uint64_t id);
  // Drops the waiting plan, if any (a blocked preview leaves nothing to apply).
  void clear();
  // The id of the waiting plan, if any (tests, diagnostics).
  std::optional<std::uint64_t> waiting_id() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Pending> plan_;
};

}  // namespace tavo_app_lib::bulk
