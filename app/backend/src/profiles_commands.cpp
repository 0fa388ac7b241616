// "list_profiles", "save_profile", "delete_profile": main-thread commands on
// "profiles.json" and the keyring.

#include "command_support.hpp"
#include "tavo_app_lib/profiles.hpp"
#include "tavo_base/clock.hpp"

namespace tavo_app_lib {

namespace {

Reply list_profiles(State& state, const Invocation&) {
  auto store = profiles::store(*state.host);
  if (!store) return reject(store.error());
  return answer(store->list());
}

Reply save_profile(State& state, const Invocation& call) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  TAVO_ARG(input, args.required<profiles::ProfileInput>("input"));
  // The form is checked before the store is opened, so a rejected input changes neither the
  // keyring nor the file.
  if (auto valid = input.validate(); !valid) return reject(valid.error());
  // Profile ids name files and keyring accounts.
  if (input.id) {
    if (auto valid = profiles::require_valid_profile_id(*input.id); !valid) return reject(valid.error());
  }
  auto store = profiles::store(*state.host);
  if (!store) return reject(store.error());
  return answer(store->save(input, state.host->secrets(), state.host->clock().unix_millis()));
}

Reply delete_profile(State& state, const Invocation& call) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  TAVO_ARG(id, args.required<std::string>("id"));
  auto store = profiles::store(*state.host);
  if (!store) return reject(store.error());
  // Takes out the file entry and both keyring accounts of the profile; an id that is not listed is
  // no error.
  return answer(store->remove(id, state.host->secrets()));
}

}  // namespace

// Saving and deleting rewrite the whole profile list without a lock, so they must not run at the
// same time; all three commands are registered for the main thread.
void add_profile_commands(std::vector<Command>& out) {
  out.push_back({"list_profiles", Runs::MainThread, list_profiles});
  out.push_back({"save_profile", Runs::MainThread, save_profile});
  out.push_back({"delete_profile", Runs::MainThread, delete_profile});
}

}  // namespace tavo_app_lib
