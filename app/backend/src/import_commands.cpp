// Commands of the import and export screen.

#include "command_support.hpp"
#include "tavo_app_lib/downloads.hpp"

namespace tavo_app_lib {

namespace {

// A CSV text built by the page, saved under a name the page chose.
Reply save_export(State& state, const Invocation& call) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  TAVO_ARG(name, args.required<std::string>("name"));
  TAVO_ARG(content, args.required<std::string>("content"));
  const std::string file_name = import::safe_file_name(name);
  if (!file_name.ends_with(".csv")) return reject(AppError::validation("nom de fichier .csv attendu"));
  return answer(import::save_download(*state.host, file_name, content));
}

}  // namespace

void add_import_commands(std::vector<Command>& out) { out.push_back({"save_export", Runs::Task, save_export}); }

}  // namespace tavo_app_lib
