// The accounting export: chart of accounts, preview and files.

#include "accounting/accounting.hpp"
#include "command.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_accounting_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state) { return accounting::accounting_settings(state.current, state.journal); }>(
      "accounting_settings", Runs::Task));
  out.push_back(command<[](State& state, accounting::Settings settings) {
    return accounting::accounting_settings_save(state.current, state.journal, settings);
  }>("accounting_settings_save", Runs::Task, "settings"));
  out.push_back(command<[](State& state, std::string from, std::string to, accounting::Settings settings) {
    return accounting::accounting_preview(state.current, from, to, settings);
  }>("accounting_preview", Runs::Task, "from", "to", "settings"));
  out.push_back(command<[](State& state, std::string from, std::string to, accounting::Settings settings,
                           accounting::Format format, std::string what) {
    return accounting::accounting_export(*state.host, state.current, state.journal, from, to, settings, format, what);
  }>("accounting_export", Runs::Task, "from", "to", "settings", "format", "what"));
}
// clang-format on

}  // namespace tavo_app_lib
