#pragma once
// What kind of shop the fake plays, the faults it injects and what it logs.
// Tests change these through FakeShop::configure() or the control API.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavo_fakeshop {

// Which webservice road reaches the module resources. `Auto` follows the
// shop version: the front controller on 1.5 and 1.6, `/api/` otherwise.
enum class ModuleRoute { Auto, Direct, Bridge, Both };

// How the token endpoint refuses a scope it does not grant.
enum class ScopeRefusal {
  InvalidScope,        // {"error":"invalid_scope","hint":"... `scope` ..."}
  AccessDenied,        // {"error":"access_denied","hint":"... scope `scope` ..."}
  InvalidScopeNoHint,  // {"error":"invalid_scope"} without naming the scope
};

struct UpdateOffer {
  std::string version;
  std::optional<std::string> notes;
  std::string pub_date = "2026-01-15T10:00:00Z";
  std::string package;              // raw bytes served as the package
  std::string signature = "valid";  // "valid", "broken" or "missing"
};

struct ShopConfig {
  // Webservice
  std::string ps_version = "8.1.2";  // psws-version header; empty sends none
  bool webservice_enabled = true;    // false: 503 on /api/
  bool url_rewriting = true;         // false: 404 on /api/
  ModuleRoute route = ModuleRoute::Auto;
  std::optional<bool> index_lists_module;  // none: listed unless the shop uses the bridge
  // resource -> granted methods ("get", "put", "post", "delete", "head")
  std::map<std::string, std::set<std::string>> permissions;

  // Companion module
  bool module_installed = true;
  std::string module_version = "0.21.0";
  std::uint32_t api_version = 1;
  std::string php_version = "8.1.27";
  // A current module offers every feature the application gates on.
  std::vector<std::string> capabilities = {
      "accounting",   "bulk.active",     "bulk.categories",    "bulk.extra",   "bulk.fields",  "bulk.price",
      "bulk.stock",   "categories.more", "categories.write",   "combinations", "customers",    "import",
      "import.media", "orders",          "products.duplicate", "promos",       "promos.dates", "sales.changes",
      "texts",
  };
  std::string thumbnail_type = "small_default";
  std::uint32_t max_page = 5000;  // largest page a list resource gives
  // The extra product fields the module reports, in its order; an older
  // PrestaShop lacks some (no "isbn" before 1.7) and gives no value for them.
  std::vector<std::string> extra_fields = {
      "upc",           "isbn",       "mpn",        "supplierReference", "location",
      "width",         "height",     "depth",      "minimalQuantity",   "lowStockThreshold",
      "lowStockAlert", "outOfStock", "visibility", "availableForOrder", "showPrice",
      "onlineOnly",    "condition",  "onSale",     "availableDate",     "taxRulesGroup",
      "ecotax",
  };

  // Admin API
  bool admin_api_enabled = true;
  bool admin_api_requires_https = false;  // true: "Use HTTPS protocol" over plain HTTP
  std::set<std::string> granted_scopes = {"product_read",  "product_write",  "category_read", "category_write",
                                          "customer_read", "customer_write", "tavo_read",     "tavo_write"};
  ScopeRefusal scope_refusal = ScopeRefusal::InvalidScope;
  std::uint64_t token_lifetime = 3600;

  // Product images
  std::optional<std::pair<std::string, std::string>> image_auth;  // basic user, password
  std::string image_content_type = "image/jpeg";

  // Update service, by channel ("stable", "beta")
  std::map<std::string, UpdateOffer> updates;
};

// A fault injected on the requests that match it.
struct Fault {
  // "/..." matches raw paths (after the shop prefix) that begin with it;
  // anything else matches a module resource by name, on every route
  // ("tavo_products" also matches "/admin-api/tavo/products").
  std::string route;
  std::string method;       // empty: any method
  std::uint32_t skip = 0;   // let this many matching requests through first
  std::uint32_t times = 0;  // 0: every later match; else this many
  std::optional<int> status;
  std::optional<std::string> body;  // raw body replacing the answer's
  std::string content_type = "application/json";
  // Extra header fields of the replacing answer (a redirect's Location).
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint32_t delay_ms = 0;  // before the headers
  bool drop = false;           // close the connection without an answer
  // Handle the request as usual (a bulk batch is applied), then close the
  // connection without sending the answer: a reply lost on the way back.
  bool cut_after_apply = false;
  std::optional<std::uint32_t> stall_after;  // bytes of body sent before the stall
  std::uint32_t stall_ms = 0;
  bool close_after_stall = false;      // end the connection mid-body after the stall
  std::optional<std::uint32_t> fewer;  // list resources give at most this many items
  // A module answering more than asked: list pages give this many items
  // beyond the limit, and an id list is answered with this many products
  // after its last id as well.
  std::optional<std::uint32_t> more;
};

struct LoggedRequest {
  std::string method;
  std::string path;   // raw, as sent (percent-escapes kept)
  std::string query;  // raw text after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

void to_json(nlohmann::json& j, const ShopConfig& c);
// Applies the members present in `j` over `c`; unknown members are refused
// so that a misspelt test setting does not pass silently.
std::optional<std::string> merge_config(ShopConfig& c, const nlohmann::json& j);
std::optional<std::string> fault_from_json(const nlohmann::json& j, Fault& out);
void to_json(nlohmann::json& j, const Fault& f);
void to_json(nlohmann::json& j, const LoggedRequest& r);

}  // namespace tavo_fakeshop
