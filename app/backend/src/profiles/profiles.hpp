#pragma once
// Shop profiles: everything needed to reach a shop except its secrets, kept
// in "profiles.json"; the secrets live in the keyring under the profile id
// (the connection secret) and "{id}:http" (the HTTP basic-auth password).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavo_base/app_error.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::profiles {

class SecretStore;

enum class ConnectionKind { AdminApi, Webservice };
const tavo_base::json::Kind& tavo_json_kind(const ConnectionKind*);
// "AdminApi" or "Webservice", where the kind is shown rather than stored.
std::string_view display_name(ConnectionKind kind);

struct StoredProfile {
  std::string id;
  ConnectionKind kind = ConnectionKind::AdminApi;
  std::string name;
  std::string url;
  std::string client_id;
  std::string station;
  bool dev_insecure_tls = false;
  std::string http_user;
};
const tavo_base::json::Kind& tavo_json_kind(const StoredProfile*);

struct ProfileInput {
  std::optional<std::string> id;
  ConnectionKind kind = ConnectionKind::AdminApi;
  std::string name;
  std::string url;
  std::string client_id;
  std::optional<std::string> secret;
  std::string station;
  bool dev_insecure_tls = false;
  std::string http_user;
  std::optional<std::string> http_password;

  // The checks of a profile as entered, in their order.
  std::expected<void, tavo_core::AppError> validate() const;
};
const tavo_base::json::Kind& tavo_json_kind(const ProfileInput*);

// Profile ids name files and keyring accounts: 1 to 64 characters of
// A–Z a–z 0–9 _ -.
bool valid_profile_id(std::string_view id);
std::expected<void, tavo_core::AppError> require_valid_profile_id(std::string_view id);

// The handle on "profiles.json"; built anew by each command that needs it.
class Store {
 public:
  explicit Store(std::filesystem::path path) : path_(std::move(path)) {}

  std::expected<std::vector<StoredProfile>, tavo_core::AppError> list() const;
  std::expected<void, tavo_core::AppError> write(const std::vector<StoredProfile>& profiles) const;
  // Stores the secrets, then the profile; `now_millis` names a new profile.
  std::expected<StoredProfile, tavo_core::AppError> save(const ProfileInput& input, SecretStore& secrets,
                                                         std::uint64_t now_millis) const;
  std::expected<void, tavo_core::AppError> remove(const std::string& id, SecretStore& secrets) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// "profiles.json" in the host's data directory.
std::expected<Store, tavo_core::AppError> store(const Host& host);

std::expected<std::string, tavo_core::AppError> read_secret(SecretStore& secrets, const std::string& id);
// (user, password) when the profile names a user and its password can be read.
std::optional<std::pair<std::string, std::string>> read_http_auth(SecretStore& secrets, const StoredProfile& profile);

}  // namespace tavo_app_lib::profiles
