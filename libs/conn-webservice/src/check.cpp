// The connection test of a webservice profile: transport security, the key,
// the PrestaShop version, the key's permissions and the companion module,
// always in that order. It never fails: each problem is a step's status.

#include <string>
#include <vector>

#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_connector/permissions.hpp"

namespace tavo_conn_webservice {

namespace tc = tavo_connector;
using tc::Step;
using tc::StepClock;
using tc::StepStatus;

namespace {

Step untimed(std::string_view id, std::string_view label, StepStatus status, std::optional<std::string> detail) {
  return Step{std::string(id), std::string(label), status, std::move(detail), 0};
}

Step version_step(const std::optional<std::string>& version) {
  constexpr std::string_view kId = "version";
  constexpr std::string_view kLabel = "Version";
  if (!version) return untimed(kId, kLabel, StepStatus::Warning, "version non communiquée par la boutique");
  const std::string& v = *version;
  const char first = v.empty() ? '\0' : v.front();
  if (v.starts_with("1.7") || first == '8') return untimed(kId, kLabel, StepStatus::Ok, "PrestaShop " + v);
  if (v.starts_with("1.6")) return untimed(kId, kLabel, StepStatus::Ok, "PrestaShop " + v + " (via le module)");
  if (first == '9') {
    return untimed(kId, kLabel, StepStatus::Warning, "PrestaShop " + v + " : préférez la connexion Admin API");
  }
  return untimed(kId, kLabel, StepStatus::Failed, "PrestaShop " + v + " non supporté (1.6 minimum)");
}

bool grants(const PermissionMap& permissions, std::string_view resource, std::string_view method) {
  auto entry = permissions.find(std::string(resource));
  if (entry == permissions.end()) return false;
  for (const auto& granted : entry->second) {
    if (granted == method) return true;
  }
  return false;
}

Step permissions_step(const PermissionMap& permissions) {
  std::string missing;
  for (const auto& required : tc::kWebservicePermissions) {
    for (std::string_view method : required.methods()) {
      if (grants(permissions, required.resource, method)) continue;
      if (!missing.empty()) missing += ", ";
      missing += std::string(required.resource) + " : " + std::string(method);
    }
  }
  constexpr std::string_view kLabel = "Permissions de la clé";
  if (missing.empty()) return untimed("permissions", kLabel, StepStatus::Ok, std::nullopt);
  return untimed("permissions", kLabel, StepStatus::Warning, "manquantes : " + missing);
}

}  // namespace

tc::ConnectionReport WebserviceConnector::check() {
  const StepClock::time_point test_started = StepClock::now();
  std::vector<Step> steps;

  if (profile_.url.starts_with("https://")) {
    steps.push_back(Step{"https", "HTTPS", StepStatus::Ok, std::nullopt, tc::elapsed_ms(test_started)});
  } else {
    steps.push_back(Step{"https", "HTTPS", StepStatus::Warning, "HTTP en clair : la clé API circule sans chiffrement",
                         tc::elapsed_ms(test_started)});
  }

  const StepClock::time_point auth_started = StepClock::now();
  auto read = index();
  if (!read) {
    steps.push_back(Step::done("auth", "Webservice · clé API", &read.error(), StepStatus::Failed, auth_started));
    return tc::ConnectionReport::stop(std::move(steps), {"version", "permissions", "module"});
  }
  steps.push_back(Step::done("auth", "Webservice · clé API acceptée", nullptr, StepStatus::Failed, auth_started));

  steps.push_back(version_step(read->version));

  // The test has just read what the route decision needs; a decision taken
  // earlier stays, but the test itself goes on with what it read.
  const bool bridge = version_uses_bridge(read->version);
  settle_bridge(bridge);

  steps.push_back(permissions_step(read->permissions));

  const StepClock::time_point module_started = StepClock::now();
  std::expected<tc::ShopMeta, AppError> outcome = std::unexpected(tc::module_missing());
  if (read->permissions.contains("tavo_meta")) {
    if (grants(read->permissions, "tavo_meta", "get")) {
      outcome = fetch_meta();
    } else {
      outcome = std::unexpected(AppError::auth("module installé, mais la clé n'a pas GET sur tavo_meta"));
    }
  } else if (bridge) {
    // Through the front controller the index does not list module
    // resources: only asking tells whether the module is there, and a shop
    // without it answers with a page of its own.
    outcome = fetch_meta();
    if (!outcome && outcome.error().kind() == AppError::Kind::Server) outcome = std::unexpected(tc::module_missing());
  }
  steps.push_back(tc::module_step(outcome, module_started));
  return tc::ConnectionReport{std::move(steps)};
}

}  // namespace tavo_conn_webservice
