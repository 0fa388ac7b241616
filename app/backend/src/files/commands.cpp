// Files the page builds and the user keeps.

#include "command.hpp"
#include "files/catalog_export.hpp"
#include "files/downloads.hpp"

namespace tavo_app_lib {

namespace {

// A CSV text built by the page, saved under a name the page chose.
std::expected<std::string, AppError> save_export(State& state, std::string name, std::string content) {
  const std::string file_name = import::safe_file_name(name);
  if (!file_name.ends_with(".csv")) return std::unexpected(AppError::validation("nom de fichier .csv attendu"));
  return import::save_download(*state.host, file_name, content);
}

}  // namespace

// clang-format off: one block per command, its name and arguments under its body
void add_file_commands(std::vector<Command>& out) {
  out.push_back(command<save_export>("save_export", Runs::Task, "name", "content"));
  out.push_back(command<[](State& state, tavo_store::GridQuery query, std::vector<std::uint64_t> ids,
                           std::vector<std::string> columns) {
    return import::catalog_export(*state.host, state.current, std::move(query), ids, columns);
  }>("catalog_export", Runs::Task, "query", "ids", "columns"));
}
// clang-format on

}  // namespace tavo_app_lib
