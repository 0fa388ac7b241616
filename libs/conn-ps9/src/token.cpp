// Access tokens: one token request, the negotiation that drops the scopes a
// shop refuses, and the cache that keeps a token for its lifetime.

#include <algorithm>
#include <limits>
#include <variant>

#include "internal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_conn_ps9/ps9_connector.hpp"
#include "tavo_connector/permissions.hpp"
#include "tavo_connector/url.hpp"

namespace tavo_conn_ps9 {

namespace json = tavo_base::json;
using tavo_connector::HttpRequest;

namespace {

struct TokenOk {
  std::string access_token;
  std::uint64_t expires_in = 0;
};

// Only error is declared with field. The other two are declared defaulted, and request_token copes
// with both being empty: an empty hint names no scope and is left out of the message.
struct OAuthErr {
  std::string error;
  std::string hint;
  std::string error_description;
};

const json::Kind& tavo_json_kind(const TokenOk*) {
  static const json::Record<TokenOk> kind{"TokenOk", json::field("access_token", &TokenOk::access_token),
                                          json::field("expires_in", &TokenOk::expires_in)};
  return kind;
}

const json::Kind& tavo_json_kind(const OAuthErr*) {
  static const json::Record<OAuthErr> kind{"OAuthErr", json::field("error", &OAuthErr::error),
                                           json::defaulted("hint", &OAuthErr::hint),
                                           json::defaulted("error_description", &OAuthErr::error_description)};
  return kind;
}

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
// A token is dropped this long before the shop says it expires, so that a
// request sent just before the end never carries a dead token.
constexpr std::uint64_t kExpiryMarginSeconds = 60;

// The lifetime is the shop's own figure, in seconds, with no margin taken off yet.
struct Granted {
  std::string access_token;
  std::uint64_t lifetime_seconds;
};
// A refusal is a value and not an AppError because the negotiation can go on from it, by dropping
// the scope and asking again. An AppError ends it.
struct Refused {
  std::string scope;  // may be empty: the shop named none
};
using TokenOutcome = std::expected<std::variant<Granted, Refused>, AppError>;

bool starts_with_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

std::string join_scopes(std::span<const std::string> scopes) {
  std::string out;
  for (const std::string& scope : scopes) {
    if (!out.empty()) out += ' ';
    out += scope;
  }
  return out;
}

// Lookup of a name before :: ignores variables, so the detail namespace can still be reached in
// the initialiser of a local also called detail. The text is cut at 80 code points and not bytes,
// which keeps an accented character whole, and is trimmed after the cut, so the excerpt may be
// shorter.
AppError non_oauth_answer(int status, std::string_view token_url, std::string_view text) {
  std::string_view excerpt = tavo_base::unicode::trim(tavo_base::unicode::prefix_code_points(text, 80));
  std::string detail = "HTTP " + detail::status_with_reason(status) + " sur ";
  detail += token_url;
  detail += " : réponse non OAuth (";
  detail += excerpt;
  detail += "). Vérifiez que l'URL est la racine de la boutique (https://domaine, sans /admin… ni /fr).";
  return AppError::server(std::move(detail));
}

// Sends a single request and sorts the answer into Granted, Refused or an error. Asking again is
// left to token_with_missing_scopes.
TokenOutcome request_token(const tavo_connector::HttpClient& client, const Ps9Profile& profile,
                           std::span<const std::string> scopes) {
  // The secret would travel in clear: refuse before anything is sent.
  if (!profile.accept_invalid_certs && !starts_with_https(profile.url)) {
    return std::unexpected(
        AppError::validation("l'URL doit commencer par https:// (le secret client n'est jamais envoyé en clair)"));
  }
  const std::string token_url = admin_api_url(profile.url, "access_token");
  const std::string scope_field = join_scopes(scopes);
  const std::string form = tavo_connector::form_urlencode({{"grant_type", "client_credentials"},
                                                           {"client_id", profile.client_id},
                                                           {"client_secret", profile.client_secret},
                                                           {"scope", scope_field}});
  auto answer = client.send(HttpRequest::post_form(token_url, form));
  if (!answer) return std::unexpected(detail::net_error(answer.error()));

  // The decoded text serves both the JSON readers and the excerpt quoted in an error.
  const std::string text = tavo_base::unicode::decode_lossy(answer->body);
  if (answer->status >= 200 && answer->status <= 299) {
    auto ok = json::read_text<TokenOk>(text);
    if (!ok) return std::unexpected(AppError::server(std::move(ok.error())));
    return Granted{std::move(ok->access_token), ok->expires_in};
  }
  // Looked for in the raw text before any JSON is read, so the message is recognised whatever the
  // form of the body around it.
  if (text.find("Use HTTPS protocol") != std::string::npos) {
    return std::unexpected(AppError::auth("l'Admin API exige HTTPS"));
  }
  auto err = json::read_text<OAuthErr>(text);
  if (!err) return std::unexpected(non_oauth_answer(answer->status, token_url, text));
  if (err->error == "invalid_client") {
    return std::unexpected(
        AppError::auth("Client ID ou secret refusés (invalid_client) : recopiez-les depuis Paramètres avancés "
                       "\u203a Admin API, et vérifiez que le client est activé"));
  }
  // The view points into err->hint, so it is copied into a string before being returned in
  // Refused.
  const std::optional<std::string_view> named = scope_from_hint(err->hint);
  // invalid_scope counts as a refusal even when the hint names nothing. The empty name then
  // matches no requested scope, and token_with_missing_scopes turns it into an error.
  if (err->error == "invalid_scope") return Refused{std::string(named.value_or(""))};
  // access_denied has other causes too, so it is taken for a scope refusal only if the hint both
  // mentions a scope and quotes a name. Otherwise it falls through to the general error below.
  if (err->error == "access_denied" && err->hint.find("scope") != std::string::npos && named) {
    return Refused{std::string(*named)};
  }
  std::string detail = err->error + " : " + err->error_description;
  if (!err->hint.empty()) detail += " (" + err->hint + ")";
  return std::unexpected(AppError::auth(std::move(detail)));
}

// The comparison is made with max - b, which cannot wrap, while testing a + b would come too late.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The largest value that still fits is 18446744073 seconds. One more gives the maximum instead of
// a wrapped, much too early expiry.
std::uint64_t seconds_to_nanos(std::uint64_t seconds) {
  return seconds > std::numeric_limits<std::uint64_t>::max() / kNanosPerSecond
             ? std::numeric_limits<std::uint64_t>::max()
             : seconds * kNanosPerSecond;
}

}  // namespace

// Takes the text between the first two back quotes: in "a `b` c" they are at 2 and 4, which gives
// "b". Two adjacent quotes give an empty view, not nullopt. The result points into hint and must
// not outlive it.
std::optional<std::string_view> scope_from_hint(std::string_view hint) {
  const std::size_t open = hint.find('`');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = hint.find('`', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return hint.substr(open + 1, close - open - 1);
}

// Works without the cache or its lock, so a caller can obtain a fresh token and leave the cached
// one alone. If the shop refuses two scopes one after the other, the third request succeeds and
// the grant lists both in the order of refusal.
std::expected<TokenGrant, AppError> Ps9Connector::token_with_missing_scopes() const {
  std::vector<std::string> remaining(tavo_connector::kAdminApiScopes.begin(), tavo_connector::kAdminApiScopes.end());
  std::vector<std::string> refused;
  // Each refusal removes at least one scope, so this ends after at most as
  // many requests as there are scopes.
  for (;;) {
    auto outcome = request_token(client_, profile_, remaining);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (auto* granted = std::get_if<Granted>(&*outcome)) {
      return TokenGrant{std::move(granted->access_token), granted->lifetime_seconds, std::move(refused)};
    }
    std::string name = std::move(std::get<Refused>(*outcome).scope);
    // Catches an empty name, a scope that was not asked for and one already dropped. Without this
    // exit the same list would be sent again and the loop might never end.
    if (std::find(remaining.begin(), remaining.end(), name) == remaining.end()) {
      return std::unexpected(AppError::auth("scope refusé : " + name));
    }
    std::erase(remaining, name);
    refused.push_back(std::move(name));
    if (remaining.empty()) return std::unexpected(AppError::auth("aucun scope accordé"));
  }
}

// The caller passes the token that was refused. If A was refused while bearer had already cached
// B, the comparison fails and B stays.
void Ps9Connector::forget_token(std::string_view token) {
  std::lock_guard lock(token_mutex_);
  // Another task may already have replaced it with a good one.
  if (token_cache_ && token_cache_->access_token == token) token_cache_.reset();
}

// The lock is held during the requests as well, so callers arriving together wait for one
// negotiation and then share its token. A failure leaves the cache as it was, and the next call
// tries again.
std::expected<std::string, AppError> Ps9Connector::bearer() {
  std::lock_guard lock(token_mutex_);
  if (token_cache_ && clock_->monotonic_nanos() < token_cache_->expiry_nanos) return token_cache_->access_token;
  auto grant = token_with_missing_scopes();
  if (!grant) return std::unexpected(std::move(grant.error()));
  const std::uint64_t answered = clock_->monotonic_nanos();
  // The guard keeps the unsigned subtraction from wrapping. A lifetime of 3600 gives 3540 usable
  // seconds; 60 or less gives 0, so the token is returned once and the next call asks for another.
  const std::uint64_t usable_seconds =
      grant->lifetime_seconds > kExpiryMarginSeconds ? grant->lifetime_seconds - kExpiryMarginSeconds : 0;
  token_cache_ = CachedToken{grant->access_token, saturating_add(answered, seconds_to_nanos(usable_seconds))};
  return std::move(grant->access_token);
}

}  // namespace tavo_conn_ps9
