// The configuration screen's commands: installation facts, the journal
// backup, the page's per-shop documents and the companion module's archive.

#include "command_support.hpp"
#include "tavo_app_lib/settings.hpp"

namespace tavo_app_lib {

namespace {

// Adapts the settings routines to the command table: each handler takes the shared state and the
// invocation, calls the routine of the same name in the settings namespace, and turns its result
// into a Reply through answer. Only the two setters read arguments from the call; the others
// ignore it. add_settings_commands then lists the handlers under the names they are called by.
Reply settings_info(State& state, const Invocation&) {
  return answer(settings::settings_info(*state.host, state.current));
}

Reply settings_backup(State& state, const Invocation&) {
  return answer(settings::settings_backup(*state.host, state.journal));
}

Reply prefs_get(State& state, const Invocation&) { return answer(settings::prefs_get(state.current, state.journal)); }

Reply prefs_set(State& state, const Invocation& call) {
  // The reader takes the call's name along with its JSON payload and raw bytes; the document is
  // then asked for as a required string.
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  TAVO_ARG(prefs, args.required<std::string>("prefs"));
  return answer(settings::prefs_set(state.current, state.journal, prefs));
}

Reply views_get(State& state, const Invocation&) { return answer(settings::views_get(state.current, state.journal)); }

Reply views_set(State& state, const Invocation& call) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  // Only the presence and string type are asked for here; the text goes on unexamined.
  TAVO_ARG(views, args.required<std::string>("views"));
  return answer(settings::views_set(state.current, state.journal, views));
}

Reply module_status(State& state, const Invocation&) {
  return answer(settings::module_status(*state.host, state.current));
}

Reply module_zip_save(State& state, const Invocation&) { return answer(settings::module_zip_save(*state.host)); }

}  // namespace

// Appends to the list and leaves entries already there in place. Every command here is registered
// as Runs::Task.
void add_settings_commands(std::vector<Command>& out) {
  out.push_back({"settings_info", Runs::Task, settings_info});
  out.push_back({"settings_backup", Runs::Task, settings_backup});
  out.push_back({"prefs_get", Runs::Task, prefs_get});
  out.push_back({"prefs_set", Runs::Task, prefs_set});
  out.push_back({"views_get", Runs::Task, views_get});
  out.push_back({"views_set", Runs::Task, views_set});
  out.push_back({"module_status", Runs::Task, module_status});
  out.push_back({"module_zip_save", Runs::Task, module_zip_save});
}

}  // namespace tavo_app_lib
