// "update_check", "update_set_channel", "update_install".

#include "command_support.hpp"
#include "tavo_app_lib/updates.hpp"

namespace tavo_app_lib {

namespace {

Reply update_check(State& state, const Invocation&) {
  return answer(updates::check(updates::Settings::for_this_build(), state.journal));
}

Reply update_set_channel(State& state, const Invocation& call) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  TAVO_ARG(channel, args.required<std::string>("channel"));
  return answer(updates::set_channel(state.journal, channel));
}

// On success the application restarts and the call is never answered; a
// host whose restart returns gets null.
Reply update_install(State& state, const Invocation&) {
  return answer(updates::install(*state.host, updates::Settings::for_this_build(), state.current, state.journal));
}

}  // namespace

void add_update_commands(std::vector<Command>& out) {
  out.push_back({"update_check", Runs::Task, update_check});
  out.push_back({"update_set_channel", Runs::MainThread, update_set_channel});
  out.push_back({"update_install", Runs::Task, update_install});
}

}  // namespace tavo_app_lib
