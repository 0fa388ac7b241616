#pragma once
// Customer groups: the shop's list, and the plan of one group edit
// (create, update, or delete while moving the customers elsewhere).
// Declared in tavo_app_lib::groups (groups::group_edit_preview…), kept with the customers.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "args/groups.hpp"
#include "journal/journal.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/customer_records.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::groups {

using tavo_core::AppError;

// The placeholder id of the group a plan creates: it keys the plan and the
// journal; the row is sent with id 0.
inline constexpr std::uint64_t kCreatedId = (std::uint64_t{1} << 62) + 1;

struct GroupPlan {
  std::string label;
  std::string kind;  // "group_create", "group_update", "group_delete"
  std::vector<tavo_store::journal::Change> changes;
};

// The trimmed name: 1 to 32 characters without < > = { } ; #.
std::expected<std::string, AppError> name(std::string_view entered);
// The reduction as the shop stores it: a comma read as a point, 0 to 100,
// two decimals half to even, trailing zeros dropped.
std::expected<std::string, AppError> reduction(std::string_view entered);
// The plan of `edit` against the shop's groups; `now` keys a creation.
std::expected<GroupPlan, AppError> plan(std::span<const tavo_connector::GroupRow> groups, const GroupEdit& edit,
                                        std::uint64_t now);

std::expected<std::vector<tavo_connector::GroupRow>, AppError> groups_list(const catalog::Current& current);
std::expected<bulk::UndoPreview, AppError> group_edit_preview(const Host& host, const catalog::Current& current,
                                                              const GroupEdit& edit);

}  // namespace tavo_app_lib::groups
