// File imports: opening, column profiles, previews and the error file.

#include "command.hpp"
#include "import/import.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_import_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state, std::string name, std::string data) {
    return import::import_open(state.current, state.journal, name, data);
  }>("import_open", Runs::Task, "name", "data"));
  out.push_back(command<[](State& state, std::string name, std::vector<std::optional<import::Field>> mapping,
                           import::MatchKey key) {
    return import::import_profile_save(state.current, state.journal, name, mapping, key);
  }>("import_profile_save", Runs::Task, "name", "mapping", "key"));
  out.push_back(command<[](State& state, tavo_import::plan::Options options) {
    return import::import_preview(*state.host, state.current, options);
  }>("import_preview", Runs::Task, "options"));
  out.push_back(command<[](State& state, tavo_import::customers::Mapping mapping) {
    return import::customer_import_preview(*state.host, state.current, mapping);
  }>("customer_import_preview", Runs::Task, "mapping"));
  out.push_back(command<[](State& state, tavo_import::plan::Options options) {
    return import::import_errors_export(*state.host, state.current, options);
  }>("import_errors_export", Runs::Task, "options"));
}
// clang-format on

}  // namespace tavo_app_lib
