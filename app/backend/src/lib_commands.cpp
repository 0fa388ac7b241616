// Commands of the application shell itself: what a shop must grant.

#include <nlohmann/json.hpp>

#include "command_table.hpp"
#include "tavo_connector/permissions.hpp"

namespace tavo_app_lib {

namespace {

// The same text every time: the eight scopes, then the twelve webservice
// rows as [resource, [methods…]].
std::string requirements_json() {
  nlohmann::ordered_json out;
  out["scopes"] = nlohmann::json::array();
  for (auto scope : tavo_connector::kAdminApiScopes) out["scopes"].push_back(scope);
  out["webservice"] = nlohmann::json::array();
  for (const auto& row : tavo_connector::kWebservicePermissions) {
    nlohmann::json methods = nlohmann::json::array();
    for (auto method : row.methods()) methods.push_back(method);
    out["webservice"].push_back({row.resource, methods});
  }
  return out.dump();
}

Reply requirements(State&, const Invocation&) {
  static const std::string answer = requirements_json();
  return {true, answer};
}

}  // namespace

void add_lib_commands(std::vector<Command>& out) {
  out.push_back({"requirements", Runs::MainThread, requirements});
}

}  // namespace tavo_app_lib
