// The PrestaShop webservice entry: the /api/ index with its permissions, the
// module resources on the direct route and on the 1.5/1.6 front controller.

#include <algorithm>

#include "module.hpp"

namespace tavo_fakeshop {
namespace {

bool uses_bridge(const ShopConfig& cfg) {
  return cfg.ps_version.rfind("1.6", 0) == 0 || cfg.ps_version.rfind("1.5", 0) == 0;
}

// Under Auto this is the exact negation of bridge_allowed, so one route is open and the other
// closed. Both opens the two at once, and an explicit Direct or Bridge ignores the version.
bool direct_allowed(const ShopConfig& cfg) {
  switch (cfg.route) {
    case ModuleRoute::Auto: return !uses_bridge(cfg);
    case ModuleRoute::Direct:
    case ModuleRoute::Both: return true;
    case ModuleRoute::Bridge: return false;
  }
  // Reached only if the route holds a value outside the enumerators; the request is then refused.
  return false;
}

bool bridge_allowed(const ShopConfig& cfg) {
  switch (cfg.route) {
    case ModuleRoute::Auto: return uses_bridge(cfg);
    case ModuleRoute::Bridge:
    case ModuleRoute::Both: return true;
    case ModuleRoute::Direct: return false;
  }
  return false;
}

// Takes the response by value so that callers can hand over a temporary or a moved one. With no
// version configured the header is left out, not sent empty.
HttpResponse with_version(HttpResponse r, const ShopConfig& cfg) {
  if (!cfg.ps_version.empty()) r.headers.emplace_back("PSWS-Version", cfg.ps_version);
  return r;
}

// The two numbers are separate: status is the HTTP status, code is the one written inside the XML,
// as in 401 with 17. CDATA lets "&" and "<" stand in the message, but the text must not contain
// "]]>", which would end the section early.
HttpResponse xml_error(int status, int code, const std::string& message) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/xml;charset=utf-8";
  r.body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
      "<errors>\n<error>\n<code><![CDATA[" +
      std::to_string(code) + "]]></code>\n<message><![CDATA[" + message +
      "]]></message>\n</error>\n</errors>\n</prestashop>\n";
  return r;
}

HttpResponse html_page(int status, const std::string& title) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.body = "<!doctype html><html lang=\"fr\"><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1></body></html>";
  return r;
}

// Serves both a bad key and a missing permission, so clients see 401 in either case and must read
// the message to tell them apart.
HttpResponse unauthorized(const ShopConfig& cfg, const std::string& message) {
  HttpResponse r = with_version(xml_error(401, 17, message), cfg);
  r.headers.emplace_back("WWW-Authenticate",
                         "Basic realm=\"Welcome to PrestaShop Webservice, please enter the authentication key as the "
                         "login. No password required.\"");
  return r;
}

// A Basic login takes precedence: once credentials are present, ws_key is not looked at, even if
// the login is wrong. The password is ignored.
bool key_accepted(const ShopContext& ctx, const HttpRequest& req) {
  if (auto creds = basic_credentials(req)) return creds->first == ctx.credentials.webservice_key;
  if (auto key = param(req.query, "ws_key")) return *key == ctx.credentials.webservice_key;
  return false;
}

// An explicit setting wins over the version; left unset, 1.5 and 1.6 shops hide the module. A shop
// without the module hides it whatever the setting.
bool index_lists_module(const ShopConfig& cfg) {
  return cfg.module_installed && cfg.index_lists_module.value_or(!uses_bridge(cfg));
}

HttpResponse index(ShopContext& ctx, const ShopConfig& cfg) {
  // The lambda returns a copy of the name, so the XML is built without holding on to the store.
  std::string shop_name = ctx.store.with([](const ShopData& d) { return d.shop_name; });
  // The shop name goes in unescaped, as PrestaShop writes it: a bare "&"
  // is something every reader of this index must survive.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
      "<api shopName=\"" +
      shop_name + "\">\n";
  // The order here is the order of the attributes in the index. The permission test matches the
  // text delete="false" head="true", so reordering breaks it.
  static const char* const kMethods[] = {"get", "put", "post", "patch", "delete", "head"};
  for (const auto& [resource, methods] : cfg.permissions) {
    // Only module resources can be withheld. A resource whose method set is empty is still listed,
    // with each flag "false".
    if (is_module_resource(resource) && !index_lists_module(cfg)) continue;
    std::string flags;
    for (const char* m : kMethods)
      flags += std::string(" ") + m + "=\"" + (methods.contains(m) ? "true" : "false") + "\"";
    std::string href = ctx.shop_url + "/api/" + resource;
    xml += "<" + resource + " xlink:href=\"" + href + "\"" + flags + ">\n";
    xml += "<description xlink:href=\"" + href + "\"" + flags + ">The " + resource + "</description>\n";
    xml += "<schema xlink:href=\"" + href + "?schema=blank\" type=\"blank\"/>\n";
    xml += "</" + resource + ">\n";
  }
  xml += "</api>\n</prestashop>\n";
  HttpResponse r;
  r.content_type = "text/xml;charset=utf-8";
  r.body = std::move(xml);
  return with_version(std::move(r), cfg);
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 are where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A module resource reached on either route, once the route is settled.
HttpResponse module_resource(ShopContext& ctx, const ShopConfig& cfg, const HttpRequest& req,
                             const std::string& resource, const Params& query) {
  // The front controller arrives here without a key check, so it is made here even though the
  // direct route has already made it. The order is key, permission, then method: a GET on
  // tavo_bulk with a key that holds only "post" gets 401, not 405.
  if (!key_accepted(ctx, req)) return unauthorized(cfg, "Authentication key is empty or invalid");
  std::string method = lower(req.method);
  auto granted = cfg.permissions.find(resource);
  if (granted == cfg.permissions.end() || !granted->second.contains(method))
    return unauthorized(cfg, "No permission for this authentication key");
  ModuleAnswer answer;
  if (resource == "tavo_bulk") {
    if (req.method != "POST") return with_version(json_response(405, R"({"message":"POST attendu"})"), cfg);
    answer = module_bulk(ctx, cfg, req.body, Dialect::Webservice);
  } else {
    if (req.method != "GET" && req.method != "HEAD")
      return with_version(json_response(405, R"({"message":"GET attendu"})"), cfg);
    // The query comes from the caller instead of req.query, because the front controller has to
    // remove its own routing names first.
    answer = module_read(ctx, cfg, resource, query, Dialect::Webservice, req.list_size);
  }
  return with_version(json_response(answer.status, answer.body.dump()), cfg);
}

// /index.php: the shop's home page, or the module reached through the front controller.
HttpResponse front_controller(ShopContext& ctx, const ShopConfig& cfg, const HttpRequest& req) {
  // A missing parameter is an empty optional and compares unequal, so all three names must be
  // present with these exact values.
  bool module_call = param(req.query, "fc") == std::optional<std::string>("module") &&
                     param(req.query, "module") == std::optional<std::string>("tavoro") &&
                     param(req.query, "controller") == std::optional<std::string>("api");
  if (!module_call) return html_page(200, ctx.store.with([](const ShopData& d) { return d.shop_name; }));
  // A shop that does not use the front controller, or lacks the module,
  // answers its "page not found".
  if (!bridge_allowed(cfg) || !cfg.module_installed) return html_page(404, "Page introuvable");
  std::string resource = param(req.query, "resource").value_or("");
  if (!is_module_resource(resource)) return html_page(404, "Page introuvable");
  // Module reads refuse names they do not know, so the four routing names are dropped to give both
  // routes the same query. The rest keep their order and repeats, and names such as output_format
  // pass through.
  Params rest;
  for (const auto& [k, v] : req.query)
    if (k != "fc" && k != "module" && k != "controller" && k != "resource") rest.emplace_back(k, v);
  return module_resource(ctx, cfg, req, resource, rest);
}

// The standard resources only need to exist for the permission checks.
HttpResponse standard_resource(const ShopConfig& cfg, const HttpRequest& req, const std::string& resource) {
  // A resource absent from the permission map does not exist (400, code 16); one that is present
  // but lacks the method is refused with 401. The caller has already checked the key.
  auto granted = cfg.permissions.find(resource);
  if (granted == cfg.permissions.end())
    return with_version(xml_error(400, 16, "Resource of type \"" + resource + "\" does not exists"), cfg);
  if (!granted->second.contains(lower(req.method)))
    return unauthorized(cfg, "No permission for this authentication key");
  HttpResponse r;
  r.content_type = "text/xml;charset=utf-8";
  r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n<" +
           resource + "/>\n</prestashop>\n";
  return with_version(std::move(r), cfg);
}

}  // namespace

// The order of the checks decides which refusal wins. /index.php comes first because it depends
// neither on URL rewriting nor on the webservice switch. After it come rewriting (404), the
// disabled service (503), the key (401) and at last the resource.
HttpResponse handle_webservice(ShopContext& ctx, const HttpRequest& req) {
  // A copy, so one request sees the same settings throughout even if a test reconfigures the shop
  // meanwhile.
  const ShopConfig cfg = ctx.config.get();
  if (req.path == "/index.php") return front_controller(ctx, cfg, req);
  if (!cfg.url_rewriting) return html_page(404, "Page introuvable");
  if (!cfg.webservice_enabled)
    return with_version(
        xml_error(503, 22, "The PrestaShop webservice is disabled. Please activate it in the PrestaShop Back Office"),
        cfg);
  // "/api/tavo_products/" gives "tavo_products/", and the loop below strips the slash. "/api" and
  // "/api/" both end up empty and mean the index.
  std::string resource = req.path.size() > 5 ? req.path.substr(5) : std::string();  // after "/api/"
  while (!resource.empty() && resource.back() == '/') resource.pop_back();
  // Checked before the name is looked at, so a caller without a valid key gets 401 for unknown
  // resources too.
  if (!key_accepted(ctx, req)) return unauthorized(cfg, "Authentication key is empty");
  if (resource.empty()) {
    if (req.method != "GET" && req.method != "HEAD") return with_version(json_response(405, "{}"), cfg);
    return index(ctx, cfg);
  }
  // On a closed route the module resource answers exactly like an unknown one, so a client cannot
  // tell a missing module from the wrong route here.
  if (is_module_resource(resource)) {
    if (!direct_allowed(cfg) || !cfg.module_installed)
      return with_version(xml_error(400, 16, "Resource of type \"" + resource + "\" does not exists"), cfg);
    return module_resource(ctx, cfg, req, resource, req.query);
  }
  return standard_resource(cfg, req, resource);
}

}  // namespace tavo_fakeshop
