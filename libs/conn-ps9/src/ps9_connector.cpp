/*
 * Prepares what the connector's operations rely on: a cleaned profile, an HTTP client and a clock.
 * Settings are normalised first, create() then builds the client and hands everything to the
 * private constructor, and admin_api_url later joins the shop root to each path.
 */
#include "tavo_conn_ps9/ps9_connector.hpp"

#include "tavo_base/unicode.hpp"

namespace tavo_conn_ps9 {

namespace {

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

Ps9Profile Ps9Profile::from_settings(std::string_view url, std::string_view client_id, std::string client_secret,
                                     bool dev_insecure_tls) {
  // Blanks go before slashes: in "shop/ " the final blank would otherwise hide the slash.
  return Ps9Profile{std::string(without_trailing_slashes(tavo_base::unicode::trim(url))),
                    std::string(tavo_base::unicode::trim(client_id)), std::move(client_secret), dev_insecure_tls};
}

std::string admin_api_url(std::string_view shop_url, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Strips again because the URL may not come from from_settings: "shop/" and "/tavo/meta" give
  // "shop/admin-api/tavo/meta".
  std::string url(without_trailing_slashes(shop_url));
  url += "/admin-api/";
  url += path;
  return url;
}

std::expected<std::unique_ptr<Ps9Connector>, AppError> Ps9Connector::create(
    Ps9Profile profile, std::shared_ptr<const tavo_base::Clock> clock) {
  tavo_connector::HttpClientOptions options;
  options.total_timeout = std::chrono::seconds{20};
  options.insecure_tls = profile.accept_invalid_certs;
  auto client = tavo_connector::HttpClient::create(std::move(options));
  if (!client) return std::unexpected(AppError::network(std::move(client.error())));
  if (!clock) clock = std::make_shared<tavo_base::SystemClock>();
  // std::make_unique cannot reach the private constructor, hence the explicit new.
  return std::unique_ptr<Ps9Connector>(new Ps9Connector(std::move(profile), std::move(*client), std::move(clock)));
}

Ps9Connector::Ps9Connector(Ps9Profile profile, tavo_connector::HttpClient client,
                           std::shared_ptr<const tavo_base::Clock> clock)
    : profile_(std::move(profile)), client_(std::move(client)), clock_(std::move(clock)) {}

}  // namespace tavo_conn_ps9
