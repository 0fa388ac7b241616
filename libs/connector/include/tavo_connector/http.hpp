#pragma once
// The one HTTP client through which the application talks to shops (both
// connectors, the thumbnails) and to the update service. It is a thin layer
// over libcurl that fixes the policy every caller relies on: one total
// deadline per request, redirects returned rather than followed (unless the
// client is made to follow them), only http and https, proxies from the
// environment, a capped body, and failures told apart by whether the shop's
// status line and headers arrived.
//
// A client is a shared handle: copies use the same connection pool, and any
// number of threads may send through it at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavo_connector {

inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{256} * 1024 * 1024;

struct HttpClientOptions {
  // From the start of the connection until the whole answer has been read.
  std::chrono::milliseconds total_timeout{std::chrono::seconds{20}};
  // Accept any server certificate and host name (a development shop's
  // self-signed certificate).
  bool insecure_tls = false;
  // When not empty, the only certificate authorities trusted (PEM text);
  // the system's store is then ignored.
  std::string pinned_ca_pem;
  // Refuse plain http:// URLs as well (the update service).
  bool https_only = false;
  // A longer answer body fails the request after its status arrived.
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  // Keep connections open between requests; when false every request opens
  // and closes its own connection.
  bool reuse_connections = true;
  // Connections (one per idle libcurl handle) kept open for later requests.
  std::size_t max_idle_handles = 8;
  // Sent only when set.
  std::optional<std::string> user_agent;
  // 0: a redirect is the answer. Otherwise redirects are followed, up to
  // this many, as a browser would; the request's credentials then go only to
  // the first URL's scheme, host and port, never to another origin.
  std::uint32_t max_redirects = 0;
};

enum class HttpMethod { Get, Post, Put, Delete };

struct HttpHeader {
  std::string name;
  std::string value;
};

// Header fields in the order received. Names compare without regard to
// ASCII case; a name may occur several times.
class HttpHeaders {
 public:
  void add(std::string name, std::string value);

  // The first value of the name, raw bytes.
  std::optional<std::string_view> first(std::string_view name) const;
  // Every value of the name, in order.
  std::vector<std::string_view> all(std::string_view name) const;
  // The first value of the name when each of its bytes is a visible ASCII
  // character (32 to 126) or a tab; none otherwise, or when it is missing.
  std::optional<std::string_view> first_visible_text(std::string_view name) const;

  const std::vector<HttpHeader>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<HttpHeader> entries_;
};

struct BasicAuth {
  std::string user;
  std::string password;
};

struct BearerAuth {
  std::string token;
};

// Credentials are sent with the first request (no wait for a challenge) and
// never appear in any diagnostic output.
using HttpAuth = std::variant<std::monostate, BasicAuth, BearerAuth>;

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  // Sent as given; a name or value holding a line break or NUL makes the
  // request fail without being sent.
  std::vector<HttpHeader> headers;
  // Sent with POST, PUT and DELETE (a DELETE with an empty body sends none);
  // never with GET.
  std::string body;
  // The Content-Type of the body; empty sends no Content-Type at all.
  std::string content_type;
  HttpAuth auth;

  static HttpRequest get(std::string url);
  static HttpRequest post(std::string url, std::string body, std::string content_type);
  static HttpRequest post_json(std::string url, std::string json);
  // A POST with an application/x-www-form-urlencoded body (see url.hpp).
  static HttpRequest post_form(std::string url, std::string encoded_form);
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
};

struct HttpFailure {
  enum class Kind {
    // No answer: unusable or refused URL, name resolution, connection, TLS,
    // sending, or the deadline before the status line and headers arrived.
    NoAnswer,
    // The status and headers arrived, then reading the body failed (the
    // connection dropped, the deadline passed, the body exceeded the cap).
    BodyFailed,
  };

  Kind kind = Kind::NoAnswer;
  // The answer's status for BodyFailed; 0 for NoAnswer.
  int status = 0;
  // The total deadline ran out (with either kind).
  bool timed_out = false;
  // Some of the request went out before the failure, so the server may have
  // acted on it; false when it surely never arrived (no connection).
  bool request_sent = false;
  // The transport's own description, in English.
  std::string text;
};

using HttpResult = std::expected<HttpResponse, HttpFailure>;

class HttpClient {
 public:
  // Fails with the transport's text when the options cannot be applied
  // (a libcurl without the needed features, no memory).
  static std::expected<HttpClient, std::string> create(HttpClientOptions options = {});

  // Any status, 3xx and 5xx included, is a response; only the transport
  // fails. Blocks the calling thread for at most the total deadline.
  // A request is sent at most once: when a kept-alive connection turns out
  // to be closed, the transport tries a GET again on a new one, but a POST,
  // PUT or DELETE fails instead, as one whose answer was lost.
  HttpResult send(const HttpRequest& request) const;

  const HttpClientOptions& options() const;

 private:
  struct Pool;
  explicit HttpClient(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<Pool> pool_;
};

// The standard reason phrase of a status ("Not Found" for 404); empty for a
// status without one.
std::string_view http_reason_phrase(int status);

}  // namespace tavo_connector
