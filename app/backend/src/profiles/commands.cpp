// Shop profiles, the connection test and what a shop must grant.

#include "command.hpp"
#include "profiles/connector.hpp"
#include "profiles/profiles.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_connector/permissions.hpp"

namespace tavo_app_lib {

// What a shop must grant, as owned strings ready for JSON: the flat scope list, and one pair per
// webservice resource holding its name and its methods. requirements() fills it.
struct Requirements {
  std::vector<std::string> scopes;
  std::vector<std::pair<std::string, std::vector<std::string>>> webservice;
};

const json::Kind& tavo_json_kind(const Requirements*) {
  static const json::Record<Requirements> kind{
      "Requirements",
      json::field("scopes", &Requirements::scopes),
      json::field("webservice", &Requirements::webservice),
  };
  return kind;
}

namespace {

// Copies the connector's own permission tables, so the list shown to the user cannot drift from
// the one the connector declares. It needs neither a profile nor a shop.
Requirements requirements() {
  Requirements out;
  out.scopes.assign(tavo_connector::kAdminApiScopes.begin(), tavo_connector::kAdminApiScopes.end());
  for (const auto& row : tavo_connector::kWebservicePermissions) {
    // methods() is called twice, so both calls must give iterators into the same range.
    out.webservice.emplace_back(std::string(row.resource),
                                std::vector<std::string>(row.methods().begin(), row.methods().end()));
  }
  return out;
}

std::expected<std::vector<profiles::StoredProfile>, AppError> list_profiles(State& state) {
  auto store = profiles::store(*state.host);
  if (!store) return std::unexpected(store.error());
  return store->list();
}

// Checks run from cheap to costly: the form, then the id, then the data directory. A rejected
// input therefore reaches neither the keyring nor profiles.json.
std::expected<profiles::StoredProfile, AppError> save_profile(State& state, profiles::ProfileInput input) {
  if (auto valid = input.validate(); !valid) return std::unexpected(valid.error());
  // Profile ids name files and keyring accounts.
  if (input.id) {
    if (auto valid = profiles::require_valid_profile_id(*input.id); !valid) return std::unexpected(valid.error());
  }
  auto store = profiles::store(*state.host);
  if (!store) return std::unexpected(store.error());
  // The time is read here and passed in; save() uses it only to name a profile that came without
  // an id.
  return store->save(input, state.host->secrets(), state.host->clock().unix_millis());
}

std::expected<void, AppError> delete_profile(State& state, std::string id) {
  auto store = profiles::store(*state.host);
  if (!store) return std::unexpected(store.error());
  return store->remove(id, state.host->secrets());
}

}  // namespace

// clang-format off: one block per command, its name and arguments under its body
void add_profile_commands(std::vector<Command>& out) {
  out.push_back(command<list_profiles>("list_profiles", Runs::MainThread));
  out.push_back(command<save_profile>("save_profile", Runs::MainThread, "input"));
  out.push_back(command<delete_profile>("delete_profile", Runs::MainThread, "id"));
  out.push_back(command<[](State&) { return requirements(); }>("requirements", Runs::MainThread));
  // This one waits on the shop's answer, so it runs as a task, while the commands on local data
  // stay on the main thread.
  out.push_back(command<[](State& state, profiles::ProfileInput input) {
    return test_connection(*state.host, input);
  }>("test_connection", Runs::Task, "input"));
}
// clang-format on

}  // namespace tavo_app_lib
