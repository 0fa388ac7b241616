/*
 * Answers questions about what a shop reports of itself and maps that report to JSON. The kind at
 * the bottom ties JSON keys to ShopMeta members, and the query methods work on those members
 * without changing them.
 */
#include "tavo_connector/meta.hpp"

#include <algorithm>
#include <string>

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

std::expected<void, tavo_core::AppError> ShopMeta::compatibility() const {
  // Only an exact match passes, so a shop with a higher API version is rejected just like one with
  // a lower version. With kModuleApiVersion at 3, a shop at module 1.4.0 and API 2 yields "api v3"
  // and "1.4.0 (api v2)".
  if (api_version == kModuleApiVersion) return {};
  return std::unexpected(tavo_core::AppError::module_outdated(
      "api v" + std::to_string(kModuleApiVersion), module_version + " (api v" + std::to_string(api_version) + ")"));
}

bool ShopMeta::has_capability(std::string_view name) const {
  return std::find(capabilities.begin(), capabilities.end(), name) != capabilities.end();
}

// Returns 0 both for a missing "product" entry and for a stored zero. Using find keeps the map
// unchanged, which operator[] would not.
std::uint64_t ShopMeta::product_count() const {
  auto it = counts.find("product");
  return it == counts.end() ? 0 : it->second;
}

// Reuses the outdated-module error, with "aucun" (French for none) in the place where
// compatibility() puts the reported version.
tavo_core::AppError module_missing() { return tavo_core::AppError::module_outdated(std::string(kModuleName), "aucun"); }

const json::Kind& tavo_json_kind(const ShopMeta*) {
  static const json::Record<ShopMeta> kind{"ShopMeta",
                                           json::field("moduleVersion", &ShopMeta::module_version),
                                           json::field("apiVersion", &ShopMeta::api_version),
                                           json::field("psVersion", &ShopMeta::ps_version),
                                           json::field("phpVersion", &ShopMeta::php_version),
                                           json::field("shopIds", &ShopMeta::shop_ids),
                                           json::field("capabilities", &ShopMeta::capabilities),
                                           json::field("counts", &ShopMeta::counts),
                                           json::defaulted("changeCursor", &ShopMeta::change_cursor),
                                           json::defaulted("thumbnailType", &ShopMeta::thumbnail_type)};
  return kind;
}

}  // namespace tavo_connector
