// The PrestaShop 9 Admin API entry: client-credentials tokens with scopes,
// Bearer checks, the product list and the module's /admin-api/tavo/ endpoints.

#include <sstream>

#include "module.hpp"

namespace tavo_fakeshop {
namespace {

// The description goes out twice, as error_description and as message, while hint is left out
// altogether when there is none. That missing member is all that tells a
// ScopeRefusal::InvalidScopeNoHint answer from an InvalidScope one, since status and texts are the
// same.
HttpResponse oauth_error(int status, const std::string& error, const std::string& description,
                         const std::optional<std::string>& hint) {
  json body{{"error", error}, {"error_description", description}};
  if (hint) body["hint"] = *hint;
  body["message"] = description;
  return json_response(status, body.dump());
}

// The checks run from the outside in: method, HTTPS, grant type, client, scopes. A request with
// several defects is answered for the first of them, and a token is stored only once all have
// passed.
HttpResponse access_token(ShopContext& ctx, const ShopConfig& cfg, const HttpRequest& req) {
  if (req.method != "POST") return json_response(405, R"({"error":"invalid_request"})");
  if (cfg.admin_api_requires_https && !req.tls)
    return oauth_error(400, "invalid_request", "Use HTTPS protocol", std::nullopt);
  Params form = parse_query(req.body);
  // An absent parameter is std::nullopt, which equals no held value, so missing and wrong are
  // refused alike here and for the client credentials below.
  if (param(form, "grant_type") != std::optional<std::string>("client_credentials"))
    return oauth_error(400, "unsupported_grant_type",
                       "The authorization grant type is not supported by the authorization server.",
                       "Check that all required parameters have been provided");
  if (param(form, "client_id") != std::optional<std::string>(ctx.credentials.client_id) ||
      param(form, "client_secret") != std::optional<std::string>(ctx.credentials.client_secret))
    return oauth_error(401, "invalid_client", "Client authentication failed", std::nullopt);
  std::vector<std::string> scopes;
  // Scopes are split at white space. Without a scope parameter the list stays empty and a token is
  // still issued, but has_scope then refuses it wherever a scope is needed.
  std::istringstream words(param(form, "scope").value_or(""));
  for (std::string s; words >> s;) scopes.push_back(s);
  // One refusal per answer, the first scope not granted, as the shop does.
  for (const auto& s : scopes) {
    if (cfg.granted_scopes.contains(s)) continue;
    switch (cfg.scope_refusal) {
      case ScopeRefusal::InvalidScope:
        return oauth_error(400, "invalid_scope", "The requested scope is invalid, unknown, or malformed",
                           "Check the `" + s + "` scope");
      case ScopeRefusal::AccessDenied:
        return oauth_error(401, "access_denied", "The resource owner or authorization server denied the request.",
                           "Usage of scope `" + s + "` is not allowed for this client");
      case ScopeRefusal::InvalidScopeNoHint:
        return oauth_error(400, "invalid_scope", "The requested scope is invalid, unknown, or malformed", std::nullopt);
    }
  }
  std::string token = random_token(32);
  {
    // The expiry is fixed at issue, so a token_lifetime configured later does not touch tokens
    // already given out. The steady clock keeps it independent of changes to the system time.
    std::lock_guard<std::mutex> g(ctx.tokens_mutex);
    ctx.tokens[token] =
        IssuedToken{scopes, std::chrono::steady_clock::now() + std::chrono::seconds(cfg.token_lifetime)};
  }
  json body{{"token_type", "Bearer"}, {"expires_in", cfg.token_lifetime}, {"access_token", token}};
  return json_response(200, body.dump());
}

// The scopes of a valid Bearer token, or none.
std::optional<std::vector<std::string>> bearer_scopes(ShopContext& ctx, const HttpRequest& req) {
  std::string h = req.header("Authorization");
  // The scheme is matched with its case and its one space, seven characters, which is why the
  // token starts at offset 7.
  if (h.rfind("Bearer ", 0) != 0) return std::nullopt;
  std::lock_guard<std::mutex> g(ctx.tokens_mutex);
  auto it = ctx.tokens.find(h.substr(7));
  if (it == ctx.tokens.end() || std::chrono::steady_clock::now() >= it->second.expiry) return std::nullopt;
  return it->second.scopes;
}

bool has_scope(const std::vector<std::string>& scopes, const std::string& s) {
  return std::find(scopes.begin(), scopes.end(), s) != scopes.end();
}

HttpResponse not_found() { return json_response(404, R"({"detail":"Not Found"})"); }

HttpResponse disabled_page() {
  HttpResponse r;
  r.status = 404;
  r.content_type = "text/html; charset=utf-8";
  r.body = "<!doctype html><html><body><h1>Page introuvable</h1></body></html>";
  return r;
}

HttpResponse products_page(ShopContext& ctx, const std::vector<std::string>& scopes, const HttpRequest& req) {
  if (!has_scope(scopes, "product_read")) return json_response(403, R"({"detail":"Forbidden"})");
  // Both an absent and an unreadable limit give 50. With 120 products and no limit, the page holds
  // the 50 lowest ids while totalItems still says 120.
  std::size_t limit = parse_u64(param(req.query, "limit").value_or("50")).value_or(50);
  return ctx.store.with([&](const ShopData& d) {
    json items = json::array();
    for (const auto& [id, p] : d.products) {
      if (items.size() >= limit) break;
      items.push_back(json{{"productId", id},
                           {"type", "standard"},
                           {"active", p.active},
                           {"name", d.product_name(p)},
                           {"reference", p.reference}});
    }
    json body{{"totalItems", d.products.size()}, {"items", items}};
    return json_response(200, body.dump());
  });
}

// The module's own routes under /admin-api/tavo/.
HttpResponse module_route(ShopContext& ctx, const ShopConfig& cfg, const std::vector<std::string>& scopes,
                          const std::string& sub, const HttpRequest& req) {
  // Unknown paths, an absent module and unknown resources are all answered 404 before the method
  // (405) and then the scope (403) are looked at.
  if (sub.rfind("tavo/", 0) != 0) return not_found();
  if (!cfg.module_installed) return not_found();
  auto resource = resource_from_admin_path(sub.substr(5));
  if (!resource) return not_found();
  ModuleAnswer answer;
  if (*resource == "tavo_bulk") {
    if (req.method != "POST") return json_response(405, R"({"detail":"Method Not Allowed"})");
    if (!has_scope(scopes, "tavo_write")) return json_response(403, R"({"detail":"Forbidden"})");
    answer = module_bulk(ctx, cfg, req.body, Dialect::AdminApi);
  } else {
    if (req.method != "GET" && req.method != "HEAD") return json_response(405, R"({"detail":"Method Not Allowed"})");
    if (!has_scope(scopes, "tavo_read")) return json_response(403, R"({"detail":"Forbidden"})");
    answer = module_read(ctx, cfg, *resource, req.query, Dialect::AdminApi, req.list_size);
  }
  return json_response(answer.status, answer.body.dump());
}

}  // namespace

HttpResponse handle_admin_api(ShopContext& ctx, const HttpRequest& req) {
  // One copy of the configuration serves the whole request, so a configure() call arriving
  // meanwhile cannot mix two settings in one answer.
  const ShopConfig cfg = ctx.config.get();
  if (!cfg.admin_api_enabled) return disabled_page();
  // The path must begin with "/admin-api/": substr throws when it is shorter. "/admin-api/tavo/x"
  // leaves "tavo/x".
  std::string sub = req.path.substr(std::string("/admin-api/").size());
  // The token route comes before the Bearer check because its caller has no token yet.
  if (sub == "access_token") return access_token(ctx, cfg, req);
  auto scopes = bearer_scopes(ctx, req);
  if (!scopes)
    return json_response(401, R"({"error":"invalid_token","detail":"Access token is missing, expired or revoked"})");
  if (sub == "products") return products_page(ctx, *scopes, req);
  return module_route(ctx, cfg, *scopes, sub, req);
}

}  // namespace tavo_fakeshop
