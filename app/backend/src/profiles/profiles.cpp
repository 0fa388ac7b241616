/*
 * Validates shop profiles and keeps them, splitting each between a JSON file and the secret store.
 * Input goes through validate(), then Store::save() sends the secrets to the SecretStore and the
 * trimmed remainder to the file. The profile id ties the two halves together, because keyring
 * accounts are derived from it. Store caches nothing: save() and remove() read the whole list,
 * change it and write it back, so two such calls must not overlap. save() does not validate by
 * itself; callers run validate() and the id check first.
 */
#include "profiles/profiles.hpp"

#include <algorithm>

#include "tavo_app_lib/host.hpp"
#include "tavo_app_lib/secrets.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_app_lib::profiles {

namespace json = tavo_base::json;
using tavo_core::AppError;

// The names stand in the order of the enumerators, and they are what profiles.json holds for the
// kind, so renaming one makes existing files unreadable.
const json::Kind& tavo_json_kind(const ConnectionKind*) {
  static const json::UnitEnum<ConnectionKind> kind{json::TypeName{"ConnectionKind"}, {"admin_api", "webservice"}};
  return kind;
}

std::string_view display_name(ConnectionKind kind) {
  return kind == ConnectionKind::AdminApi ? "AdminApi" : "Webservice";
}

// These keys are the format of profiles.json on disk. StoredProfile has no member for a secret,
// which is what keeps secrets out of that file.
const json::Kind& tavo_json_kind(const StoredProfile*) {
  static const json::Record<StoredProfile> kind{
      "StoredProfile",
      json::field("id", &StoredProfile::id),
      json::defaulted("kind", &StoredProfile::kind),
      json::field("name", &StoredProfile::name),
      json::field("url", &StoredProfile::url),
      json::field("clientId", &StoredProfile::client_id),
      json::field("station", &StoredProfile::station),
      json::field("devInsecureTls", &StoredProfile::dev_insecure_tls),
      json::defaulted("httpUser", &StoredProfile::http_user),
  };
  return kind;
}

// Unlike the stored form, this one carries secret and httpPassword, both optional: save() takes an
// absent or empty value as "keep what is stored".
const json::Kind& tavo_json_kind(const ProfileInput*) {
  static const json::Record<ProfileInput> kind{
      "ProfileInput",
      json::field("id", &ProfileInput::id),
      json::field("kind", &ProfileInput::kind),
      json::field("name", &ProfileInput::name),
      json::field("url", &ProfileInput::url),
      json::defaulted("clientId", &ProfileInput::client_id),
      json::field("secret", &ProfileInput::secret),
      json::field("station", &ProfileInput::station),
      json::field("devInsecureTls", &ProfileInput::dev_insecure_tls),
      json::defaulted("httpUser", &ProfileInput::http_user),
      json::defaulted("httpPassword", &ProfileInput::http_password),
  };
  return kind;
}

namespace {

// Counted in code points, not bytes: "é" counts once although UTF-8 gives it two bytes.
constexpr std::size_t kLabelMax = 100;

std::string trimmed(std::string_view text) { return std::string(tavo_base::unicode::trim(text)); }

bool has_text_after(std::string_view url, std::string_view scheme) {
  return url.starts_with(scheme) && url.size() > scheme.size();
}

bool empty_or_none(const std::optional<std::string>& value) { return !value || value->empty(); }

AppError keyring_error(const std::string& text) { return AppError::server("trousseau : " + text); }

// valid_profile_id() refuses ":", so this account can never equal the main account of another
// valid profile: "p17" gives "p17:http".
std::string http_account(const std::string& id) { return id + ":http"; }

}  // namespace

// Returns the first failure only, so the order decides which message the user sees. Trimming works
// on copies here; save() trims again before storing.
std::expected<void, AppError> ProfileInput::validate() const {
  const std::string u = trimmed(url);
  if (!has_text_after(u, "https://") && !has_text_after(u, "http://")) {
    return std::unexpected(AppError::validation("URL de la boutique requise (https://…)"));
  }
  // Plain http passes only with the development box ticked, because the secret would otherwise
  // cross the network unencrypted.
  if (!u.starts_with("https://") && !dev_insecure_tls) {
    return std::unexpected(AppError::validation(
        "URL en https:// requise (http:// seulement pour une boutique de développement, case à cocher)"));
  }
  // The webservice signs in with its key alone, so only the other kind needs a client id.
  if (kind != ConnectionKind::Webservice && trimmed(client_id).empty()) {
    return std::unexpected(AppError::validation("Client ID requis"));
  }
  if (trimmed(name).empty()) return std::unexpected(AppError::validation("nom du profil requis"));
  // Both are shown in one line and written to the profiles file, read by
  // every profile command.
  if (tavo_base::unicode::count_code_points(trimmed(name)) > kLabelMax) {
    return std::unexpected(AppError::validation("nom du profil : 100 caractères au plus"));
  }
  if (tavo_base::unicode::count_code_points(trimmed(station)) > kLabelMax) {
    return std::unexpected(AppError::validation("poste : 100 caractères au plus"));
  }
  return {};
}

// With "/", "\" and "." left out, an id used in a file name cannot point to another directory. The
// explicit ranges make the test independent of the locale, and the limit of 64 counts bytes, which
// equal characters in this set.
bool valid_profile_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::expected<void, AppError> require_valid_profile_id(std::string_view id) {
  if (valid_profile_id(id)) return {};
  return std::unexpected(AppError::validation("identifiant de profil invalide"));
}

std::expected<std::vector<StoredProfile>, AppError> Store::list() const {
  std::error_code missing;
  // Only a file known to be absent gives an empty list. If its existence cannot be determined, the
  // read below goes on and reports the problem; an empty list returned there would be written back
  // by the next save() and wipe the profiles. Unreadable JSON is an error for the same reason.
  if (!std::filesystem::exists(path_, missing) && !missing) return std::vector<StoredProfile>{};
  auto text = tavo_base::read_file(path_);
  if (!text) return std::unexpected(AppError::server(text.error()));
  auto profiles = json::read_text<std::vector<StoredProfile>>(*text);
  if (!profiles) return std::unexpected(AppError::server("profiles.json illisible : " + profiles.error()));
  return std::move(*profiles);
}

std::expected<void, AppError> Store::write(const std::vector<StoredProfile>& profiles) const {
  std::error_code error;
  // A directory that already exists is no error, so this covers the first save as well as later
  // ones.
  std::filesystem::create_directories(path_.parent_path(), error);
  if (error) return std::unexpected(AppError::server(error.message()));
  // Written through a temporary file and a rename: a crash mid-write must not
  // lose every profile.
  if (auto written = tavo_base::write_file_atomic(path_, json::pretty(json::write(profiles))); !written) {
    return std::unexpected(AppError::server(written.error()));
  }
  return {};
}

// The list is read first, so a broken file stops the save before the keyring is touched. The
// secrets come next and the file last: when the keyring refuses, profiles.json stays as it was.
std::expected<StoredProfile, AppError> Store::save(const ProfileInput& input, SecretStore& secrets,
                                                   std::uint64_t now_millis) const {
  auto profiles = list();
  if (!profiles) return std::unexpected(profiles.error());

  // A clock value of 1700000000000 gives "p1700000000000", 14 characters that satisfy
  // valid_profile_id().
  const std::string id = input.id ? *input.id : "p" + std::to_string(now_millis);
  // A new profile has no stored secret to fall back on; an existing one keeps its own when the
  // field is blank.
  if (!input.id && empty_or_none(input.secret)) {
    return std::unexpected(AppError::validation(input.kind == ConnectionKind::Webservice ? "clé Webservice requise"
                                                                                         : "client secret requis"));
  }
  if (const auto& secret = input.secret; secret && !secret->empty()) {
    if (auto written = secrets.write(id, *secret); !written) return std::unexpected(keyring_error(written.error()));
  }

  StoredProfile profile{
      .id = id,
      .kind = input.kind,
      .name = trimmed(input.name),
      .url = trimmed(input.url),
      .client_id = trimmed(input.client_id),
      .station = trimmed(input.station),
      .dev_insecure_tls = input.dev_insecure_tls,
      .http_user = trimmed(input.http_user),
  };
  while (profile.url.ends_with('/')) profile.url.pop_back();

  // Clearing the user also drops its password, so none is left behind for a user that no longer
  // exists. With a user but no password typed, neither branch runs and the stored password stays.
  if (profile.http_user.empty()) {
    // Nothing to delete is no failure; an unreachable keyring is.
    if (auto removed = secrets.remove(http_account(id)); !removed)
      return std::unexpected(keyring_error(removed.error()));
  } else if (const auto& password = input.http_password; password && !password->empty()) {
    if (auto written = secrets.write(http_account(id), *password); !written) {
      return std::unexpected(keyring_error(written.error()));
    }
  }

  // A known id is replaced in place and keeps its position in the list. An id given by the caller
  // but absent from the file is appended like a new one.
  const auto same = std::find_if(profiles->begin(), profiles->end(), [&](const auto& p) { return p.id == id; });
  if (same != profiles->end()) {
    *same = profile;
  } else {
    profiles->push_back(profile);
  }
  if (auto written = write(*profiles); !written) return std::unexpected(written.error());
  // Returns the profile as stored, trimmed and without trailing slashes, which may differ from
  // what was typed.
  return profile;
}

// An unknown id is no error: nothing is erased, the list is rewritten unchanged, and removing an
// absent secret succeeds. After a keyring failure the call can thus be repeated with the same id,
// although the profile has already left the file.
std::expected<void, AppError> Store::remove(const std::string& id, SecretStore& secrets) const {
  auto profiles = list();
  if (!profiles) return std::unexpected(profiles.error());
  std::erase_if(*profiles, [&](const auto& p) { return p.id == id; });
  if (auto written = write(*profiles); !written) return std::unexpected(written.error());
  for (const std::string& account : {id, http_account(id)}) {
    if (auto removed = secrets.remove(account); !removed) return std::unexpected(keyring_error(removed.error()));
  }
  return {};
}

std::expected<Store, AppError> store(const Host& host) {
  const auto data_dir = host.data_dir();
  if (data_dir.empty()) return std::unexpected(AppError::server("dossier de données introuvable"));
  return Store(data_dir / "profiles.json");
}

// Keeps two failures apart: a keyring that cannot be used gives a server error, while a keyring
// that answers without the secret gives an auth error asking the user to type it again.
std::expected<std::string, AppError> read_secret(SecretStore& secrets, const std::string& id) {
  auto secret = secrets.read(id);
  if (!secret) return std::unexpected(keyring_error(secret.error()));
  std::optional<std::string>& found = *secret;
  if (!found) return std::unexpected(AppError::auth("secret introuvable dans le trousseau, ressaisissez-le"));
  return std::move(*found);
}

// Every failure becomes nullopt, an unreachable keyring included, so a caller cannot tell "no
// basic auth set" from "password not readable".
std::optional<std::pair<std::string, std::string>> read_http_auth(SecretStore& secrets, const StoredProfile& profile) {
  if (profile.http_user.empty()) return std::nullopt;
  auto password = secrets.read(http_account(profile.id));
  if (!password) return std::nullopt;
  std::optional<std::string>& found = *password;
  if (!found) return std::nullopt;
  return std::pair{profile.http_user, std::move(*found)};
}

}  // namespace tavo_app_lib::profiles
