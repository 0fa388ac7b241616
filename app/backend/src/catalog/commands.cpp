// Opening a shop and bringing its catalog cache up to date.

#include "catalog/catalog.hpp"
#include "catalog/catalog_info.hpp"
#include "command.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_catalog_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state, std::string profile_id) {
    return catalog::catalog_open(*state.host, state.current, state.catalog_stores, profile_id);
  }>("catalog_open", Runs::Task, "profileId"));
  out.push_back(
      command<[](State& state, bool full) { return catalog::catalog_sync(*state.host, state.current, full); }>(
          "catalog_sync", Runs::Task, "full"));
}
// clang-format on

}  // namespace tavo_app_lib
