// The JSON form of the configuration, faults and request log, for the
// control API.

#include "tavo_fakeshop/config.hpp"

#include <nlohmann/json.hpp>

#include "context.hpp"
#include "records.hpp"

namespace tavo_fakeshop {
namespace {

using njson = nlohmann::json;

// Turns the configuration, faults and logged requests into JSON, and applies JSON settings to a
// configuration or a fault. The to_json overloads are found by nlohmann::json through
// argument-dependent lookup when a value is converted. In the other direction merge_config edits a
// copy, offers each key to the webservice group and then to the admin group, and stores the copy
// only when every key was accepted. Setters report a refusal as text and success as nullopt; wrong
// JSON types throw inside them, and merge_config and fault_from_json turn the exception into such
// a text.
const char* route_name(ModuleRoute r) {
  switch (r) {
    case ModuleRoute::Auto: return "auto";
    case ModuleRoute::Direct: return "direct";
    case ModuleRoute::Bridge: return "bridge";
    case ModuleRoute::Both: return "both";
  }
  // Reached only when the enum holds a value outside its enumerators; the switch has no default,
  // so a compiler can warn about a new enumerator without a name.
  return "auto";
}

// These names have to match the ones set_scope_refusal accepts, otherwise a configuration that was
// read could not be posted back.
const char* refusal_name(ScopeRefusal r) {
  switch (r) {
    case ScopeRefusal::InvalidScope: return "invalid_scope";
    case ScopeRefusal::AccessDenied: return "access_denied";
    case ScopeRefusal::InvalidScopeNoHint: return "invalid_scope_no_hint";
  }
  return "invalid_scope";
}

}  // namespace

// Each key written here is also one that the two setting groups accept, so a new setting needs
// both sides. Optional values that are unset appear as null instead of being left out.
void to_json(njson& j, const ShopConfig& c) {
  // Starting from an explicit object makes an empty table print as {}; a default-constructed value
  // would print as null.
  njson permissions = njson::object();
  for (const auto& [r, m] : c.permissions) permissions[r] = std::vector<std::string>(m.begin(), m.end());
  njson updates = njson::object();
  // The package is raw bytes, which may not be valid UTF-8 and would then make dump() throw, so it
  // travels as base64.
  for (const auto& [channel, o] : c.updates)
    updates[channel] = {{"version", o.version},
                        {"notes", o.notes ? njson(*o.notes) : njson(nullptr)},
                        {"pubDate", o.pub_date},
                        {"packageBase64", base64_encode(o.package)},
                        {"signature", o.signature}};
  j = njson{{"psVersion", c.ps_version},
            {"webserviceEnabled", c.webservice_enabled},
            {"urlRewriting", c.url_rewriting},
            {"route", route_name(c.route)},
            {"indexListsModule", c.index_lists_module ? njson(*c.index_lists_module) : njson(nullptr)},
            {"permissions", permissions},
            {"moduleInstalled", c.module_installed},
            {"moduleVersion", c.module_version},
            {"apiVersion", c.api_version},
            {"phpVersion", c.php_version},
            {"capabilities", c.capabilities},
            {"thumbnailType", c.thumbnail_type},
            {"maxPage", c.max_page},
            {"extraFields", c.extra_fields},
            {"adminApiEnabled", c.admin_api_enabled},
            {"adminApiRequiresHttps", c.admin_api_requires_https},
            {"grantedScopes", std::vector<std::string>(c.granted_scopes.begin(), c.granted_scopes.end())},
            {"scopeRefusal", refusal_name(c.scope_refusal)},
            {"tokenLifetime", c.token_lifetime},
            {"imageAuth",
             c.image_auth ? njson{{"user", c.image_auth->first}, {"password", c.image_auth->second}} : njson(nullptr)},
            {"imageContentType", c.image_content_type},
            {"updates", updates}};
}

namespace {

// An unknown name leaves the route as it was and returns the refusal text.
std::optional<std::string> set_route(ShopConfig& n, const std::string& r) {
  if (r == "auto") n.route = ModuleRoute::Auto;
  else if (r == "direct") n.route = ModuleRoute::Direct;
  else if (r == "bridge") n.route = ModuleRoute::Bridge;
  else if (r == "both") n.route = ModuleRoute::Both;
  else return "route inconnue : " + r;
  return std::nullopt;
}

std::optional<std::string> set_scope_refusal(ShopConfig& n, const std::string& r) {
  if (r == "invalid_scope") n.scope_refusal = ScopeRefusal::InvalidScope;
  else if (r == "access_denied") n.scope_refusal = ScopeRefusal::AccessDenied;
  else if (r == "invalid_scope_no_hint") n.scope_refusal = ScopeRefusal::InvalidScopeNoHint;
  else return "refus de scope inconnu : " + r;
  return std::nullopt;
}

void set_permissions(ShopConfig& n, const njson& v) {
  // The posted object replaces the whole table: after {"products": ["get"]}, products is the only
  // resource with an entry. This differs from set_updates, which keeps the channels it is not
  // given.
  n.permissions.clear();
  for (auto p = v.begin(); p != v.end(); ++p) {
    auto methods = p.value().get<std::vector<std::string>>();
    n.permissions[p.key()] = std::set<std::string>(methods.begin(), methods.end());
  }
}

// Only the version is mandatory: at() throws when it is missing, and merge_config reports that as
// an invalid setting. Other absent fields keep the defaults of UpdateOffer.
std::optional<std::string> update_offer_from_json(const njson& x, UpdateOffer& o) {
  o.version = x.at("version").get<std::string>();
  if (x.contains("notes") && !x["notes"].is_null()) o.notes = x["notes"].get<std::string>();
  if (x.contains("pubDate")) o.pub_date = x["pubDate"].get<std::string>();
  if (x.contains("packageBase64")) {
    auto bytes = base64_decode(x["packageBase64"].get<std::string>());
    if (!bytes) return "packageBase64 invalide";
    o.package = *bytes;
  } else {
    // Without a package the offer gets a one-line text that ends with the version, so offers of
    // different versions have different bytes.
    o.package = "VARDELLE-PACKAGE " + o.version + "\n";
  }
  if (x.contains("signature")) o.signature = x["signature"].get<std::string>();
  // The check runs whether or not a signature was given, so the default in UpdateOffer must be one
  // of these three words as well.
  if (o.signature != "valid" && o.signature != "broken" && o.signature != "missing")
    return "signature : valid, broken ou missing";
  return std::nullopt;
}

// A null offer withdraws the version; the others replace it.
std::optional<std::string> set_updates(ShopConfig& n, const njson& v) {
  for (auto u = v.begin(); u != v.end(); ++u) {
    if (u.value().is_null()) {
      // Erasing a channel that has no offer does nothing, so withdrawing twice is not an error.
      n.updates.erase(u.key());
      continue;
    }
    // A fresh offer for each channel keeps omitted fields from inheriting what the previous offer
    // held.
    UpdateOffer o;
    // Channels handled before the refused one are already in n; that does no harm because
    // merge_config drops n on any error.
    if (auto error = update_offer_from_json(u.value(), o)) return error;
    n.updates[u.key()] = o;
  }
  return std::nullopt;
}

// The settings are split in two groups only to keep each chain readable; each
// group says whether it knew the key, and leaves any refusal in `error`.
bool apply_webservice_setting(ShopConfig& n, const std::string& k, const njson& v, std::optional<std::string>& error) {
  // A conversion to the wrong type throws, for instance the text "true" for moduleInstalled, and
  // leaves the chain at once. Null is accepted for indexListsModule, where it means unset.
  if (k == "psVersion") n.ps_version = v.get<std::string>();
  else if (k == "webserviceEnabled") n.webservice_enabled = v.get<bool>();
  else if (k == "urlRewriting") n.url_rewriting = v.get<bool>();
  else if (k == "route") error = set_route(n, v.get<std::string>());
  else if (k == "indexListsModule")
    n.index_lists_module = v.is_null() ? std::nullopt : std::optional<bool>(v.get<bool>());
  else if (k == "permissions") set_permissions(n, v);
  else if (k == "moduleInstalled") n.module_installed = v.get<bool>();
  else if (k == "moduleVersion") n.module_version = v.get<std::string>();
  else if (k == "apiVersion") n.api_version = v.get<std::uint32_t>();
  else if (k == "phpVersion") n.php_version = v.get<std::string>();
  else if (k == "capabilities") n.capabilities = v.get<std::vector<std::string>>();
  else if (k == "thumbnailType") n.thumbnail_type = v.get<std::string>();
  else if (k == "maxPage") n.max_page = v.get<std::uint32_t>();
  else if (k == "extraFields") n.extra_fields = v.get<std::vector<std::string>>();
  else return false;
  return true;
}

bool apply_admin_setting(ShopConfig& n, const std::string& k, const njson& v, std::optional<std::string>& error) {
  if (k == "adminApiEnabled") n.admin_api_enabled = v.get<bool>();
  else if (k == "adminApiRequiresHttps") n.admin_api_requires_https = v.get<bool>();
  else if (k == "grantedScopes") {
    // The list replaces the granted scopes as a whole, and the set drops duplicates.
    auto s = v.get<std::vector<std::string>>();
    n.granted_scopes = std::set<std::string>(s.begin(), s.end());
  } else if (k == "scopeRefusal") error = set_scope_refusal(n, v.get<std::string>());
  else if (k == "tokenLifetime") n.token_lifetime = v.get<std::uint64_t>();
  else if (k == "imageAuth") {
    // Null removes the image credentials. Otherwise both user and password must be present, since
    // at() throws on a missing one.
    if (v.is_null()) n.image_auth.reset();
    else n.image_auth = std::make_pair(v.at("user").get<std::string>(), v.at("password").get<std::string>());
  } else if (k == "imageContentType") n.image_content_type = v.get<std::string>();
  else if (k == "updates") error = set_updates(n, v);
  else return false;
  return true;
}

// A body given as a JSON string is used verbatim; any other JSON value is serialised, so an object
// can be written directly instead of as escaped text. Headers replace the earlier list rather than
// adding to it.
std::optional<std::string> set_fault_field(Fault& out, const std::string& k, const njson& v) {
  if (k == "route") out.route = v.get<std::string>();
  else if (k == "method") out.method = v.get<std::string>();
  else if (k == "skip") out.skip = v.get<std::uint32_t>();
  else if (k == "times") out.times = v.get<std::uint32_t>();
  else if (k == "status") out.status = v.get<int>();
  else if (k == "body") out.body = v.is_string() ? v.get<std::string>() : v.dump();
  else if (k == "contentType") out.content_type = v.get<std::string>();
  else if (k == "headers") {
    out.headers.clear();
    for (auto h = v.begin(); h != v.end(); ++h) out.headers.emplace_back(h.key(), h.value().get<std::string>());
  } else if (k == "delayMs") out.delay_ms = v.get<std::uint32_t>();
  else if (k == "drop") out.drop = v.get<bool>();
  else if (k == "cutAfterApply") out.cut_after_apply = v.get<bool>();
  else if (k == "stallAfter") out.stall_after = v.get<std::uint32_t>();
  else if (k == "stallMs") out.stall_ms = v.get<std::uint32_t>();
  else if (k == "closeAfterStall") out.close_after_stall = v.get<bool>();
  else if (k == "fewer") out.fewer = v.get<std::uint32_t>();
  else if (k == "more") out.more = v.get<std::uint32_t>();
  else return "réglage de panne inconnu : " + k;
  return std::nullopt;
}

}  // namespace

// All or nothing: c changes only after the last key was accepted. One valid setting posted
// together with an unknown one therefore leaves both unapplied.
std::optional<std::string> merge_config(ShopConfig& c, const njson& j) {
  if (!j.is_object()) return "objet attendu";
  ShopConfig n = c;
  try {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      std::optional<std::string> error;
      // The second group is asked only when the first did not know the key. A known key with a
      // refused value still counts as known, so its own error is reported below.
      if (!apply_webservice_setting(n, k, it.value(), error) && !apply_admin_setting(n, k, it.value(), error))
        return "réglage inconnu : " + k;
      if (error) return error;
    }
  } catch (const std::exception& e) {
    // Catches the type errors of get() and the missing keys of at() from any setter.
    return std::string("réglage invalide : ") + e.what();
  }
  c = std::move(n);
  return std::nullopt;
}

// Writes straight into out, so after an error it may be half filled and must be discarded. Fields
// that j does not name keep their value, which is why callers should pass a fresh Fault.
std::optional<std::string> fault_from_json(const njson& j, Fault& out) {
  if (!j.is_object()) return "objet attendu";
  try {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (auto error = set_fault_field(out, it.key(), it.value())) return error;
    }
  } catch (const std::exception& e) {
    return std::string("panne invalide : ") + e.what();
  }
  // Tested after the loop, so a route that is absent and one given as empty text are refused
  // alike.
  if (out.route.empty()) return "route manquante";
  return std::nullopt;
}

void to_json(njson& j, const Fault& f) {
  j = njson{{"route", f.route},
            {"method", f.method},
            {"skip", f.skip},
            {"times", f.times},
            {"delayMs", f.delay_ms},
            {"drop", f.drop},
            {"cutAfterApply", f.cut_after_apply},
            {"stallMs", f.stall_ms},
            {"closeAfterStall", f.close_after_stall},
            {"contentType", f.content_type}};
  // Null keeps an unset override apart from a real zero: a stallAfter of 0 is a setting, while
  // null means there is none.
  j["status"] = f.status ? njson(*f.status) : njson(nullptr);
  j["body"] = f.body ? njson(*f.body) : njson(nullptr);
  j["stallAfter"] = f.stall_after ? njson(*f.stall_after) : njson(nullptr);
  j["fewer"] = f.fewer ? njson(*f.fewer) : njson(nullptr);
  j["more"] = f.more ? njson(*f.more) : njson(nullptr);
  njson headers = njson::object();
  for (const auto& [k, v] : f.headers) headers[k] = v;
  j["headers"] = headers;
}

void to_json(njson& j, const LoggedRequest& r) {
  njson headers = njson::array();
  // Headers are written as [name, value] pairs because a request may repeat a name; an object
  // would keep one value for it and lose the order.
  for (const auto& [k, v] : r.headers) headers.push_back(njson::array({k, v}));
  j = njson{{"method", r.method}, {"path", r.path}, {"query", r.query}, {"headers", headers}, {"body", r.body}};
}

}  // namespace tavo_fakeshop
