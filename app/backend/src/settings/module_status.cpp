// "module_status": the module the open shop runs beside the one the
// application carries, and whether the two can work together.

#include "catalog/catalog.hpp"
#include "settings/settings.hpp"
#include "tavo_base/json.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::settings {

namespace json = tavo_base::json;

// Compares the module the open shop runs with the one the application carries. An open shop is
// required, but a module that does not answer or is not compatible is still a successful reply,
// with its reason in the error member.
const json::Kind& tavo_json_kind(const ModuleStatus*) {
  static const json::Record<ModuleStatus> kind{"ModuleStatus", json::field("installed", &ModuleStatus::installed),
                                               json::field("bundled", &ModuleStatus::bundled),
                                               json::field("capabilities", &ModuleStatus::capabilities),
                                               json::field("error", &ModuleStatus::error)};
  return kind;
}

std::expected<ModuleStatus, AppError> module_status(const Host& host, const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  ModuleStatus status;
  // An empty version is left out, so bundled is either absent or holds real text.
  if (auto bundle = module_bundle(host); bundle && !bundle->second.version.empty()) {
    status.bundled = bundle->second.version;
  }
  const auto meta =
      (*session)->shop_connector
          ? (*session)->shop_connector->meta()
          : tavo_connector::ShopResult<tavo_connector::ShopMeta>(std::unexpected(tavo_connector::module_missing()));
  // Without an answer installed stays empty, while the bundled version set above is still returned
  // beside the error.
  if (!meta) {
    status.error = meta.error().display();
    return status;
  }
  status.installed = meta->module_version;
  status.capabilities = meta->capabilities;
  // An incompatible module keeps its installed version and capabilities, with the error added to
  // them.
  if (auto compatible = meta->compatibility(); !compatible) status.error = compatible.error().display();
  return status;
}

}  // namespace tavo_app_lib::settings
