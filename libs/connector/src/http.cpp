#include "tavo_connector/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace tavo_connector {
namespace {

// ---------------------------------------------------------------------------
// Small helpers

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_visible_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
}

// A line break or NUL in a header would let a caller's text start a header
// (or a request) of its own.
bool is_safe_header_text(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// libcurl must be initialised once per process before any handle exists;
// the result is kept so that every later client reports the same failure.
CURLcode ensure_curl_initialised() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// ---------------------------------------------------------------------------
// One transfer's receiving side

struct Transfer {
  CURL* curl = nullptr;
  std::size_t max_body_bytes = 0;
  std::string body;
  std::vector<HttpHeader> headers;
  int status = 0;
  // The blank line after a final (non-1xx) status's headers has arrived:
  // from then on a failure is a failed body, not a missing answer.
  bool headers_complete = false;
  bool body_too_large = false;
  // Attempts libcurl has started for this request (it starts another,
  // unasked, when a kept-alive connection dies before any answer).
  int attempts = 0;
};

// Before each attempt at sending a write: only the first may go. A second
// one would send again a write the shop may already have applied.
int allow_first_attempt_only(void* user, char* /*peer_ip*/, char* /*local_ip*/, int /*peer_port*/, int /*local_port*/) {
  auto& transfer = *static_cast<Transfer*>(user);
  return ++transfer.attempts == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Room for the length the answer announces, so that a large body is not
// copied again each time it outgrows its buffer. An announcement is only a
// hint: the body still grows past it or stops short, and no more than a
// modest amount is set aside on its word alone.
void reserve_announced_length(Transfer& transfer) {
  constexpr curl_off_t kMostReservedOnTrust = curl_off_t{64} << 20;
  curl_off_t announced = -1;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) return;
  if (announced <= 0) return;
  announced = std::min({announced, kMostReservedOnTrust, static_cast<curl_off_t>(transfer.max_body_bytes)});
  transfer.body.reserve(static_cast<std::size_t>(announced));
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (length > transfer.max_body_bytes - transfer.body.size()) {
    transfer.body_too_large = true;
    return 0;  // any short count aborts the transfer
  }
  try {
    if (transfer.body.empty()) reserve_announced_length(transfer);
    transfer.body.append(data, length);
  } catch (...) {
    return 0;
  }
  return length;
}

int parse_status_line(std::string_view line) {
  // "HTTP/1.1 200 OK" or "HTTP/2 200"
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.empty()) return length;
  try {
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim 1xx answer's headers are forgotten.
      transfer.headers.clear();
      transfer.headers_complete = false;
      transfer.status = parse_status_line(line);
    } else if (line == "\r\n" || line == "\n") {
      if (transfer.status >= 200) transfer.headers_complete = true;
    } else if (transfer.headers_complete) {
      // Trailers after a chunked body: not part of the answer's headers.
    } else if (line.front() == ' ' || line.front() == '\t') {
      // An obsolete folded continuation of the previous field.
      if (!transfer.headers.empty()) {
        HttpHeader& last = transfer.headers.back();
        last.value.push_back(' ');
        last.value.append(trim_blanks(line));
      }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      transfer.headers.push_back(
          HttpHeader{std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
    }
  } catch (...) {
    return 0;
  }
  return length;
}

// What a merchant reads for the failures met every day; empty for the rare
// ones, which keep the transport's text alone.
std::string_view french_phrase(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return "connexion refusée";
    case CURLE_UNSUPPORTED_PROTOCOL: return "protocole non autorisé";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "adresse introuvable";
    case CURLE_OPERATION_TIMEDOUT: return "délai dépassé";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return "certificat refusé";
    case CURLE_SSL_CONNECT_ERROR: return "connexion sécurisée impossible";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_ABORTED_BY_CALLBACK: return "réponse coupée";
    default: return {};
  }
}

// The French phrase, then the transport's own words in parentheses for
// whoever must look further.
std::string in_french(std::string_view phrase, std::string technical) {
  if (phrase.empty()) return technical;
  return std::string(phrase) + " (" + technical + ")";
}

std::string describe(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail[0] != '\0' && text != detail) {
    text += " (";
    text += detail;
    text += ")";
  }
  return in_french(french_phrase(code), std::move(text));
}

HttpFailure no_answer(std::string text) {
  return HttpFailure{.kind = HttpFailure::Kind::NoAnswer, .status = 0, .timed_out = false, .text = std::move(text)};
}

// Refuses what libcurl would otherwise guess at: a URL without a scheme
// would be sent as http:// to whatever host the text names.
std::optional<std::string> check_url(const std::string& url) {
  if (url.find('\0') != std::string::npos) return "URL with a NUL byte";
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return "out of memory";
  const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) return std::string("unusable URL: ") + curl_url_strerror(code);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// One request's sending side

bool request_sends_body(const HttpRequest& request) {
  return request.method == HttpMethod::Post || request.method == HttpMethod::Put ||
         (request.method == HttpMethod::Delete && !request.body.empty());
}

bool append_header(HeaderList& header_list, const std::string& line) {
  // The list keeps its head, so the owner only changes on the first line.
  curl_slist* head = curl_slist_append(header_list.get(), line.c_str());
  if (!head) return false;
  if (!header_list) header_list.reset(head);
  return true;
}

bool is_valid_header(const HttpHeader& header) {
  return !header.name.empty() && is_safe_header_text(header.name) && is_safe_header_text(header.value) &&
         header.name.find(':') == std::string::npos;
}

// Fills the list with every header line the request sends; on a refused
// header, says why, and the request must not go out.
std::optional<std::string> build_header_list(const HttpRequest& request, bool sends_body, HeaderList& header_list) {
  bool caller_sets_content_type = false;
  for (const HttpHeader& header : request.headers) {
    if (!is_valid_header(header)) return "invalid request header";
    caller_sets_content_type = caller_sets_content_type || equals_ignoring_ascii_case(header.name, "Content-Type");
    // "Name;" is libcurl's way to send a header with an empty value.
    const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    if (!append_header(header_list, line)) return "out of memory";
  }
  if (!is_safe_header_text(request.content_type)) return "invalid content type";
  if (!request.content_type.empty()) {
    if (!append_header(header_list, "Content-Type: " + request.content_type)) return "out of memory";
  } else if (sends_body && !caller_sets_content_type) {
    // Without this libcurl labels every body as a form.
    if (!append_header(header_list, "Content-Type:")) return "out of memory";
  }
  if (const auto* bearer = std::get_if<BearerAuth>(&request.auth)) {
    if (!is_safe_header_text(bearer->token)) return "invalid bearer token";
    if (!append_header(header_list, "Authorization: Bearer " + bearer->token)) return "out of memory";
  }
  return std::nullopt;
}

// The longest a kept-alive connection may have been idle for a write to go
// on it.
constexpr long kWriteMaxIdleSeconds = 1;

// What this request adds to the client's settings on the handle; stops at
// the first option libcurl refuses and gives its code.
CURLcode set_request_options(CURL* curl, const HttpRequest& request, bool sends_body, Transfer& transfer,
                             curl_slist* header_list) {
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  switch (request.method) {
    case HttpMethod::Get: set(CURLOPT_HTTPGET, 1L); break;
    case HttpMethod::Post: break;
    case HttpMethod::Put: set(CURLOPT_CUSTOMREQUEST, "PUT"); break;
    case HttpMethod::Delete:
      set(CURLOPT_CUSTOMREQUEST, "DELETE");
      if (!sends_body) set(CURLOPT_HTTPGET, 1L);
      break;
  }
  // libcurl sends a request again, unasked, on a new connection when a
  // kept-alive one closes before any answer. A write the shop may already
  // have applied must never go twice: its second attempt is stopped before
  // anything of it leaves, and the write fails as one whose answer was lost.
  // So that this stays rare, a write reuses only a connection idle for at
  // most a second, which no shop's keep-alive timeout closes under it.
  if (request.method != HttpMethod::Get) {
    set(CURLOPT_PREREQFUNCTION, &allow_first_attempt_only);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&transfer));
    set(CURLOPT_MAXAGE_CONN, kWriteMaxIdleSeconds);
  }
  if (sends_body) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(CURLOPT_POSTFIELDS, request.body.data());
  }
  if (const auto* basic = std::get_if<BasicAuth>(&request.auth)) {
    // Basic alone makes libcurl send the credentials with the first request.
    set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    set(CURLOPT_USERNAME, basic->user.c_str());
    set(CURLOPT_PASSWORD, basic->password.c_str());
  }
  if (header_list != nullptr) set(CURLOPT_HTTPHEADER, header_list);
  return code;
}

// The answer after the transfer ended with code: the response, or why
// there is none.
HttpResult read_outcome(CURL* curl, CURLcode code, Transfer& transfer, const char* error_buffer) {
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response{static_cast<int>(status), {}, std::move(transfer.body)};
    for (HttpHeader& header : transfer.headers) response.headers.add(std::move(header.name), std::move(header.value));
    return response;
  }
  HttpFailure failure;
  failure.timed_out = code == CURLE_OPERATION_TIMEDOUT;
  if (transfer.headers_complete) {
    failure.kind = HttpFailure::Kind::BodyFailed;
    failure.status = transfer.status;
  }
  long request_bytes = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &request_bytes);
  failure.request_sent = request_bytes > 0 || transfer.status != 0 || transfer.attempts > 1;
  failure.text = transfer.body_too_large
                     ? in_french("réponse trop volumineuse",
                                 "response body larger than " + std::to_string(transfer.max_body_bytes) + " bytes")
                     : describe(code, error_buffer);
  return std::unexpected(std::move(failure));
}

}  // namespace

// ---------------------------------------------------------------------------
// HttpHeaders

void HttpHeaders::add(std::string name, std::string value) {
  entries_.push_back(HttpHeader{std::move(name), std::move(value)});
}

std::optional<std::string_view> HttpHeaders::first(std::string_view name) const {
  for (const HttpHeader& entry : entries_) {
    if (equals_ignoring_ascii_case(entry.name, name)) return std::string_view(entry.value);
  }
  return std::nullopt;
}

std::vector<std::string_view> HttpHeaders::all(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const HttpHeader& entry : entries_) {
    if (equals_ignoring_ascii_case(entry.name, name)) values.emplace_back(entry.value);
  }
  return values;
}

std::optional<std::string_view> HttpHeaders::first_visible_text(std::string_view name) const {
  const auto value = first(name);
  if (!value || !is_visible_text(*value)) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------
// HttpRequest

HttpRequest HttpRequest::get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

HttpRequest HttpRequest::post(std::string url, std::string body, std::string content_type) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = std::move(url);
  request.body = std::move(body);
  request.content_type = std::move(content_type);
  return request;
}

HttpRequest HttpRequest::post_json(std::string url, std::string json) {
  return post(std::move(url), std::move(json), "application/json");
}

HttpRequest HttpRequest::post_form(std::string url, std::string encoded_form) {
  return post(std::move(url), std::move(encoded_form), "application/x-www-form-urlencoded");
}

// ---------------------------------------------------------------------------
// HttpClient

// Easy handles are not thread-safe, so each request borrows one for its
// duration. A returned handle keeps its open connection, DNS entries and TLS
// sessions, which the next request to the same shop reuses.
struct HttpClient::Pool {
  explicit Pool(HttpClientOptions opts)
      : options(std::move(opts)), protocols(options.https_only ? "https" : "http,https") {}

  // Settings that are the same for every request of this client.
  CURLcode apply_client_settings(CURL* handle, char* error_buffer) const {
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
      if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
    };
    // Signals cannot time out name resolution safely in a threaded program.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_VERBOSE, 0L);
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_PROTOCOLS_STR, protocols.c_str());
    set(CURLOPT_REDIR_PROTOCOLS_STR, protocols.c_str());
    if (options.max_redirects == 0) {
      set(CURLOPT_FOLLOWLOCATION, 0L);
    } else {
      set(CURLOPT_FOLLOWLOCATION, 1L);
      set(CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
      // libcurl sends user name and password only while the scheme, host and
      // port stay those of the first request (and drops a custom
      // Authorization header on the way): stated here, not left to a default.
      set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    if (options.insecure_tls) {
      set(CURLOPT_SSL_VERIFYPEER, 0L);
      set(CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!options.pinned_ca_pem.empty()) {
      curl_blob blob{const_cast<char*>(options.pinned_ca_pem.data()), options.pinned_ca_pem.size(), CURL_BLOB_NOCOPY};
      set(CURLOPT_CAINFO_BLOB, &blob);
      set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
      set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (!options.reuse_connections) {
      set(CURLOPT_FRESH_CONNECT, 1L);
      set(CURLOPT_FORBID_REUSE, 1L);
    }
    if (options.user_agent) set(CURLOPT_USERAGENT, options.user_agent->c_str());
    return code;
  }

  EasyHandle acquire() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        EasyHandle handle = std::move(idle.back());
        idle.pop_back();
        // Forget the previous request's options; its connections stay.
        curl_easy_reset(handle.get());
        return handle;
      }
    }
    return EasyHandle(curl_easy_init());
  }

  void release(EasyHandle handle) {
    if (!options.reuse_connections) return;
    std::lock_guard lock(mutex);
    if (idle.size() < options.max_idle_handles) idle.push_back(std::move(handle));
  }

  const HttpClientOptions options;
  const std::string protocols;
  std::mutex mutex;
  std::vector<EasyHandle> idle;
};

std::expected<HttpClient, std::string> HttpClient::create(HttpClientOptions options) {
  if (const CURLcode code = ensure_curl_initialised(); code != CURLE_OK) {
    return std::unexpected(std::string("libcurl initialisation failed: ") + curl_easy_strerror(code));
  }
  if (options.total_timeout <= std::chrono::milliseconds::zero()) {
    return std::unexpected(std::string("the total timeout must be positive"));
  }
  if (options.user_agent && !is_safe_header_text(*options.user_agent)) {
    return std::unexpected(std::string("user agent with a line break"));
  }
  auto pool = std::make_shared<Pool>(std::move(options));
  // Applying the settings once tells an old or limited libcurl apart now
  // rather than on the first request.
  EasyHandle probe = pool->acquire();
  if (!probe) return std::unexpected(std::string("libcurl handle cannot be created"));
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (const CURLcode code = pool->apply_client_settings(probe.get(), error_buffer); code != CURLE_OK) {
    return std::unexpected(describe(code, error_buffer));
  }
  curl_easy_setopt(probe.get(), CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  pool->release(std::move(probe));
  return HttpClient(std::move(pool));
}

const HttpClientOptions& HttpClient::options() const { return pool_->options; }

HttpResult HttpClient::send(const HttpRequest& request) const {
  if (auto problem = check_url(request.url)) return std::unexpected(no_answer(std::move(*problem)));

  // Header list first: a refused header sends nothing.
  const bool sends_body = request_sends_body(request);
  HeaderList header_list;
  if (auto problem = build_header_list(request, sends_body, header_list)) {
    return std::unexpected(no_answer(std::move(*problem)));
  }

  EasyHandle handle = pool_->acquire();
  if (!handle) return std::unexpected(no_answer("libcurl handle cannot be created"));
  CURL* curl = handle.get();

  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.curl = curl;
  transfer.max_body_bytes = pool_->options.max_body_bytes;

  CURLcode code = pool_->apply_client_settings(curl, error_buffer);
  if (code == CURLE_OK) code = set_request_options(curl, request, sends_body, transfer, header_list.get());
  if (code == CURLE_OK) code = curl_easy_perform(curl);

  HttpResult result = read_outcome(curl, code, transfer, error_buffer);

  // The handle outlives this frame in the pool: drop every pointer into it.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  pool_->release(std::move(handle));
  return result;
}

// ---------------------------------------------------------------------------

std::string_view http_reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

}  // namespace tavo_connector
