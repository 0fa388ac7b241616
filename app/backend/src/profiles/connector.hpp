#pragma once
// The one place where a shop connector is built from a profile's values, and
// the connection test of a profile as entered in the form.

#include <expected>
#include <memory>
#include <string_view>

#include "profiles/profiles.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/connection_report.hpp"

namespace tavo_connector {
class ShopConnector;
}

namespace tavo_app_lib {

class Host;

// Builds the connector of `kind`: the URL loses its surrounding blanks and
// trailing "/"; a webservice key is trimmed, a client secret kept as typed.
// Sends no request.
std::expected<std::unique_ptr<tavo_connector::ShopConnector>, tavo_core::AppError> connector(
    profiles::ConnectionKind kind, std::string_view url, std::string_view client_id, std::string_view secret,
    bool dev_insecure_tls);

// "test_connection": checks the form, picks the typed secret or the stored
// one, and runs the connector's check. Writes nothing.
std::expected<tavo_connector::ConnectionReport, tavo_core::AppError> test_connection(
    Host& host, const profiles::ProfileInput& input);

}  // namespace tavo_app_lib
