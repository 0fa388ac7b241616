// Checking for, choosing and installing new versions of the application.

#include "command.hpp"
#include "updates/updates.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_update_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state) {
    return updates::check(updates::Settings::for_this_build(), state.journal);
  }>("update_check", Runs::Task));
  out.push_back(command<[](State& state, std::string channel) {
    return updates::set_channel(state.journal, channel);
  }>("update_set_channel", Runs::MainThread, "channel"));
  out.push_back(command<[](State& state) {
    return updates::install(*state.host, updates::Settings::for_this_build(), state.current, state.journal);
  }>("update_install", Runs::Task));
}
// clang-format on

}  // namespace tavo_app_lib
