// Plans of field and price changes, and their application to the shop.

#include "bulk/bulk_apply.hpp"
#include "bulk/category_preview.hpp"
#include "bulk/previews.hpp"
#include "command.hpp"
#include "journal/journal.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_preview_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, bulk::FieldOp op) {
    return bulk::field_preview(*state.host, state.current, ids, op);
  }>("field_preview", Runs::Task, "ids", "op"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, tavo_core::price::PriceOp op) {
    return bulk::price_preview(*state.host, state.current, ids, op);
  }>("price_preview", Runs::Task, "ids", "op"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, tavo_core::categories::CategoryOp op) {
    return bulk::category_preview(*state.host, state.current, ids, op);
  }>("category_preview", Runs::Task, "ids", "op"));
}
// clang-format on

// clang-format off: one block per command, its name and arguments under its body
void add_apply_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state, std::uint64_t plan_id) {
    return bulk::bulk_apply(*state.host, state.current, state.journal, plan_id);
  }>("bulk_apply", Runs::Task, "planId"));
  out.push_back(command<[](State& state) { return bulk::bulk_cancel(state.current); }>("bulk_cancel", Runs::Task));
}
// clang-format on

}  // namespace tavo_app_lib
