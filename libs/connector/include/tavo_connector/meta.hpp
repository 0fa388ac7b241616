#pragma once
// The companion module's report about the shop and itself, and the two
// rules of the module contract: only resource API version 1 is spoken, and
// a shop without the module is a ModuleOutdated error. Read only.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

// The module's name as users and errors know it.
inline constexpr std::string_view kModuleName = "tavoro";
// The resource API version this application speaks.
inline constexpr std::uint32_t kModuleApiVersion = 1;

struct ShopMeta {
  std::string module_version;  // "0.20.0"
  std::uint32_t api_version = 0;
  std::string ps_version;
  std::string php_version;
  std::vector<std::uint32_t> shop_ids;
  std::vector<std::string> capabilities;        // optional features, e.g. "categories.more"
  std::map<std::string, std::uint64_t> counts;  // records per entity; a repeated key keeps its last value
  std::uint64_t change_cursor = 0;              // absent: 0; null fails
  std::string thumbnail_type;                   // absent: empty (the thumbnail service's default)

  // Nothing when the module speaks API v1; else ModuleOutdated
  // ("api v1", "{moduleVersion} (api v{apiVersion})"). Nothing else counts.
  std::expected<void, tavo_core::AppError> compatibility() const;
  bool has_capability(std::string_view name) const;
  // counts["product"], 0 when absent.
  std::uint64_t product_count() const;
};

// The error standing for a shop without the companion module.
tavo_core::AppError module_missing();

const tavo_base::json::Kind& tavo_json_kind(const ShopMeta*);

}  // namespace tavo_connector
