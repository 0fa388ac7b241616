#pragma once
// Internal to the updates files: the one exchange with the update service
// that both the check and the install start with.

#include <expected>
#include <optional>
#include <string>

#include "tavo_connector/http.hpp"
#include "updates/updates.hpp"

namespace tavo_app_lib::updates {

// What the service offers: a version newer than the running one.
struct Offer {
  std::string version;
  std::optional<std::string> notes;
  std::string url;        // of the package
  std::string signature;  // base64 of the minisign signature file
};

// "mises à jour : {}" as the Network error every failure of an update is.
AppError update_error(std::string_view detail);

// An https-only client for the service and its packages.
std::expected<tavo_connector::HttpClient, AppError> service_client(const Settings& settings,
                                                                   std::chrono::milliseconds total_timeout);

// Asks the service for `channel`: none when it answers 204 or offers nothing
// newer than the running version.
std::expected<std::optional<Offer>, AppError> fetch_offer(const Settings& settings, std::string_view channel);

}  // namespace tavo_app_lib::updates
