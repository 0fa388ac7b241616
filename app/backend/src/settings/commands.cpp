// The configuration screen: installation facts, the journal backup, the
// page's per-shop documents and the companion module's archive.

#include "command.hpp"
#include "settings/settings.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_settings_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state) { return settings::settings_info(*state.host, state.current); }>(
      "settings_info", Runs::Task));
  out.push_back(command<[](State& state) { return settings::settings_backup(*state.host, state.journal); }>(
      "settings_backup", Runs::Task));
  out.push_back(command<[](State& state) { return settings::prefs_get(state.current, state.journal); }>(
      "prefs_get", Runs::Task));
  out.push_back(command<[](State& state, std::string prefs) {
    return settings::prefs_set(state.current, state.journal, prefs);
  }>("prefs_set", Runs::Task, "prefs"));
  out.push_back(command<[](State& state) { return settings::views_get(state.current, state.journal); }>(
      "views_get", Runs::Task));
  out.push_back(command<[](State& state, std::string views) {
    return settings::views_set(state.current, state.journal, views);
  }>("views_set", Runs::Task, "views"));
  out.push_back(command<[](State& state) { return settings::module_status(*state.host, state.current); }>(
      "module_status", Runs::Task));
  out.push_back(command<[](State& state) { return settings::module_zip_save(*state.host); }>("module_zip_save",
                                                                                                Runs::Task));
}
// clang-format on

}  // namespace tavo_app_lib
