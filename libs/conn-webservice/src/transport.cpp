// The transport every operation shares: the client, the key, the index and
// the once-decided road to module resources.

#include <utility>

#include "module_get.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"

namespace tavo_conn_webservice {

using tavo_connector::HttpClient;
using tavo_connector::HttpFailure;
using tavo_connector::HttpRequest;
using tavo_connector::HttpResult;
using tavo_connector::ShopMeta;

namespace {

// Every trailing slash goes, so "shop//" becomes "shop" and appending "/api/" later gives a single
// slash. The empty test comes first because back() on an empty string is undefined; a text made
// only of slashes ends up empty.
std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Maps a status of the index itself. Here a 404 or 503 is a shop setting the user can change,
// hence a validation error with advice, unlike the same statuses on a module resource.
AppError index_status_error(int status) {
  switch (status) {
    case 401: return AppError::auth("clé Webservice invalide ou inactive");
    case 404: return AppError::validation("/api/ introuvable : activer la réécriture d'URL ou régénérer le .htaccess");
    case 503: return AppError::validation("le Webservice est désactivé sur la boutique");
    default: return AppError::server("HTTP " + std::to_string(status) + " sur /api/");
  }
}

// Only 401 is read as a missing permission; 403, 404 and even an unexpected 2xx become Server
// errors that carry the number. The text names /api/ on both roads, whichever URL was really
// called.
AppError module_status_error(int status, std::string_view name) {
  if (status == 401) return AppError::auth("permission GET sur " + std::string(name) + " manquante pour cette clé");
  return AppError::server("HTTP " + std::to_string(status) + " sur /api/" + std::string(name));
}

}  // namespace

bool version_uses_bridge(const std::optional<std::string>& version) {
  if (!version || version->size() < 3) return false;
  return version->starts_with("1.6") || version->starts_with("1.5");
}

std::expected<std::unique_ptr<WebserviceConnector>, AppError> WebserviceConnector::create(
    WebserviceProfile profile, std::chrono::milliseconds total_timeout) {
  tavo_connector::HttpClientOptions options;
  options.total_timeout = total_timeout;
  options.insecure_tls = profile.insecure_tls;
  auto client = HttpClient::create(std::move(options));
  if (!client) return std::unexpected(AppError::network(std::move(client.error())));
  // Trimmed before the profile is stored, because index() and module_url() append their paths to
  // this value without looking at how it ends.
  profile.url = without_trailing_slashes(std::move(profile.url));
  // The connector is handed out by pointer: the once flag it holds can be neither copied nor
  // moved, so the object has to stay where it was built.
  return std::unique_ptr<WebserviceConnector>(new WebserviceConnector(std::move(profile), std::move(*client)));
}

WebserviceConnector::WebserviceConnector(WebserviceProfile profile, HttpClient client)
    : profile_(std::move(profile)), client_(std::move(client)) {}

HttpResult WebserviceConnector::send(HttpRequest request) const {
  // Set on every request that passes here, replacing whatever the caller put in, so callers need
  // not handle the key themselves.
  request.auth = tavo_connector::BasicAuth{profile_.key, ""};
  return client_.send(request);
}

ShopResult<WebserviceIndex> WebserviceConnector::index() const {
  auto answer = send(HttpRequest::get(profile_.url + "/api/"));
  if (!answer) {
    const HttpFailure& failure = answer.error();
    // A 200 whose body broke off is as unreachable as no answer at all.
    if (failure.kind == HttpFailure::Kind::NoAnswer || failure.status == 200) {
      return std::unexpected(AppError::network(failure.text));
    }
    // A failure that still carries a status gets the same text as a complete answer with that
    // status, so a 401 with a broken body is reported as a bad key.
    return std::unexpected(index_status_error(failure.status));
  }
  if (answer->status != 200) return std::unexpected(index_status_error(answer->status));
  WebserviceIndex read;
  // The header is optional: without it the version stays unset, the index still succeeds, and
  // version_uses_bridge later answers false.
  if (auto version = answer->headers.first_visible_text("psws-version")) read.version = std::string(*version);
  // Decoding is lossy so that stray bytes in the body do not by themselves reject the index; the
  // parser decides on the resulting text.
  auto permissions = parse_permissions(tavo_base::unicode::decode_lossy(answer->body));
  if (!permissions) return std::unexpected(std::move(permissions.error()));
  read.permissions = std::move(*permissions);
  return read;
}

// The first decision wins for the connector's lifetime. Calling this before any module request
// saves uses_bridge() its own index read; calling it afterwards has no effect.
void WebserviceConnector::settle_bridge(bool bridge) const {
  std::call_once(bridge_decided_, [&] { bridge_ = bridge; });
}

bool WebserviceConnector::uses_bridge() const {
  // Concurrent first callers wait here until one index read is done, then share its result.
  // index() must therefore never call uses_bridge() or module_url(): re-entering the same once
  // flag would deadlock. A failed read settles on the direct road and is not tried again.
  std::call_once(bridge_decided_, [&] {
    // A failed index is not reported here: the module request that follows
    // meets the same trouble on the direct road and reports it.
    auto read = index();
    bridge_ = read.has_value() && version_uses_bridge(read->version);
  });
  return bridge_;
}

// On the bridge the resource name becomes a parameter and its query joins the others:
// "tavo_products?after_id=0&limit=500" ends as "resource=tavo_products&after_id=0&limit=500". The
// first call may send an index request.
std::string WebserviceConnector::module_url(std::string_view resource) const {
  if (!uses_bridge()) return profile_.url + "/api/" + std::string(resource);
  const std::size_t question = resource.find('?');
  // Without a question mark the position is npos, and substr then yields the whole resource.
  const std::string_view path = resource.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : resource.substr(question + 1);
  std::string url = profile_.url + "/index.php?fc=module&module=tavoro&controller=api&resource=" + std::string(path);
  if (!query.empty()) {
    // The front-controller URL already has its question mark, so the resource's own one has to
    // turn into an ampersand.
    url += '&';
    url += query;
  }
  return url;
}

ShopResult<std::string> WebserviceConnector::module_get_body(std::string_view resource) const {
  const std::string_view name = resource_name(resource);
  auto answer = send(HttpRequest::get(module_url(resource)));
  if (!answer) {
    const HttpFailure& failure = answer.error();
    if (failure.kind == HttpFailure::Kind::NoAnswer) return std::unexpected(AppError::network(failure.text));
    // Here a 200 that broke off is a Server error naming the resource, whereas index() calls the
    // same event a network failure.
    if (failure.status == 200)
      return std::unexpected(AppError::server(std::string(name) + " illisible : " + failure.text));
    return std::unexpected(module_status_error(failure.status, name));
  }
  if (answer->status != 200) return std::unexpected(module_status_error(answer->status, name));
  return std::move(answer->body);
}

ShopResult<ShopMeta> WebserviceConnector::fetch_meta() const {
  // The only module resource asked for with an explicit output format.
  return module_get<ShopMeta>("tavo_meta?output_format=JSON");
}

ShopResult<ShopMeta> WebserviceConnector::meta() { return fetch_meta(); }

}  // namespace tavo_conn_webservice
