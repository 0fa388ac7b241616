// The journal: actions and their lines, exports, undo and retry previews.

#include "command.hpp"
#include "journal/journal.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_journal_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state) { return bulk::journal_list(state.current, state.journal); }>(
      "journal_list", Runs::Task));
  out.push_back(command<[](State& state, std::int64_t action_id, std::string kind) {
    return bulk::journal_detail(state.current, state.journal, action_id, kind);
  }>("journal_detail", Runs::Task, "actionId", "kind"));
  out.push_back(command<[](State& state, std::int64_t action_id, std::string kind) {
    return bulk::journal_export(*state.host, state.current, state.journal, action_id, kind);
  }>("journal_export", Runs::Task, "actionId", "kind"));
  out.push_back(command<[](State& state, std::int64_t action_id) {
    return bulk::undo_preview(*state.host, state.current, state.journal, action_id);
  }>("undo_preview", Runs::Task, "actionId"));
  out.push_back(command<[](State& state, std::int64_t action_id, bool force) {
    return bulk::retry_preview(*state.host, state.current, state.journal, action_id, force);
  }>("journal_retry_preview", Runs::Task, "actionId", "force"));
}
// clang-format on

}  // namespace tavo_app_lib
