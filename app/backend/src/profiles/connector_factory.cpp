/*
 * Turns form values into a ready connector and uses one to test a profile before it is saved.
 * test_connection validates the input, settles which secret applies, passes everything to
 * connector() and returns the result of the connector's check. connector() cleans the values and
 * picks the implementation by kind, handing back the common base type so that callers need not
 * know which one they hold. The first failure ends the chain and is returned unchanged.
 */
#include "profiles/connector.hpp"

#include "tavo_app_lib/host.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_conn_ps9/ps9_connector.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"

namespace tavo_app_lib {

using tavo_core::AppError;

std::expected<std::unique_ptr<tavo_connector::ShopConnector>, AppError> connector(profiles::ConnectionKind kind,
                                                                                  std::string_view url,
                                                                                  std::string_view client_id,
                                                                                  std::string_view secret,
                                                                                  bool dev_insecure_tls) {
  // Blanks go first, since a trailing blank would hide the slashes from the loop: "host// "
  // becomes "host//", then "host".
  std::string shop_url(tavo_base::unicode::trim(url));
  while (shop_url.ends_with('/')) shop_url.pop_back();

  if (kind == profiles::ConnectionKind::Webservice) {
    auto built = tavo_conn_webservice::WebserviceConnector::create({
        .url = std::move(shop_url),
        .key = std::string(tavo_base::unicode::trim(secret)),
        .insecure_tls = dev_insecure_tls,
    });
    if (!built) return std::unexpected(built.error());
    // The concrete pointer is moved into one of the base type, which passes sole ownership to the
    // caller.
    return std::unique_ptr<tavo_connector::ShopConnector>(std::move(*built));
  }
  auto built = tavo_conn_ps9::Ps9Connector::create({
      .url = std::move(shop_url),
      .client_id = std::string(tavo_base::unicode::trim(client_id)),
      .client_secret = std::string(secret),
      .accept_invalid_certs = dev_insecure_tls,
  });
  if (!built) return std::unexpected(built.error());
  return std::unique_ptr<tavo_connector::ShopConnector>(std::move(*built));
}

std::expected<tavo_connector::ConnectionReport, AppError> test_connection(Host& host,
                                                                          const profiles::ProfileInput& input) {
  if (auto valid = input.validate(); !valid) return std::unexpected(valid.error());
  std::string secret;
  // An empty secret counts as not typed, so a form reopened on a saved profile can leave the field
  // blank and still be tested with the stored secret.
  if (input.secret && !input.secret->empty()) {
    secret = *input.secret;
  } else if (!input.id) {
    // Without an id there is no keyring account to fall back on.
    return std::unexpected(AppError::validation(
        input.kind == profiles::ConnectionKind::Webservice ? "clé Webservice requise" : "client secret requis"));
  } else {
    auto stored = profiles::read_secret(host.secrets(), *input.id);
    if (!stored) return std::unexpected(stored.error());
    secret = std::move(*stored);
  }
  auto shop = connector(input.kind, input.url, input.client_id, secret, input.dev_insecure_tls);
  if (!shop) return std::unexpected(shop.error());
  return (*shop)->check();
}

}  // namespace tavo_app_lib
