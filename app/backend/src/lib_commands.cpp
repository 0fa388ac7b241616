// Commands of the application shell itself: what a shop must grant.

#include "command_support.hpp"
#include "tavo_connector/permissions.hpp"

namespace tavo_app_lib {

// Answers the "requirements" command with the access a shop must grant: the Admin API scopes and,
// for each webservice resource, its methods. requirements_value copies both from the connector's
// tables, and tavo_json_kind names the fields for the JSON writer.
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

Requirements requirements_value() {
  Requirements out;
  out.scopes.assign(tavo_connector::kAdminApiScopes.begin(), tavo_connector::kAdminApiScopes.end());
  for (const auto& row : tavo_connector::kWebservicePermissions) {
    out.webservice.emplace_back(std::string(row.resource),
                                std::vector<std::string>(row.methods().begin(), row.methods().end()));
  }
  return out;
}

Reply requirements(State&, const Invocation&) {
  // Built on the first call and reused after that, which holds because the value depends on
  // nothing in the state or the invocation.
  static const std::string answer = json::write(requirements_value());
  return {true, answer};
}

}  // namespace

void add_lib_commands(std::vector<Command>& out) {
  out.push_back({"requirements", Runs::MainThread, requirements});
}

}  // namespace tavo_app_lib
