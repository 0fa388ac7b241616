// The HTTP(S) server: the only file that sees cpp-httplib. It turns each
// request into an HttpRequest, logs it, applies the injected faults and
// hands it to the entry point that owns its path.

#include "tavo_fakeshop/fake_shop.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "context.hpp"
#include "signing.hpp"
#include "tavo_fakeshop/seed.hpp"
#include "tls_cert.hpp"

namespace tavo_fakeshop {

// Runs a loopback HTTP or HTTPS server that plays a shop and can be told to misbehave. start()
// binds the port and launches the accept thread; httplib's workers then bring requests to
// dispatch(), which separates control calls, strips the shop prefix, logs, picks a fault and
// routes to a handler. The state handlers share sits in ctx, where the log, the faults and the
// tokens have a mutex each. stop() must finish before this struct goes away, because the thread
// and the handlers use its members.
struct FakeShop::Impl {
  Options options;
  ShopContext ctx;
  UpdateSigner signer;
  SelfSigned tls;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  void dispatch(const httplib::Request& req, httplib::Response& res);
  void log_request(const HttpRequest& r, const std::string& raw_path);
  std::optional<Fault> take_fault(const HttpRequest& r, const std::string& resource);
};

namespace {

// The connection's socket, found by its two ends: httplib does not hand it
// to handlers, and a dropped connection must close before any answer.
int find_socket(const httplib::Request& req) {
  // Descriptors 0 to 2 are the standard streams, so the scan starts at 3. Anything that is not a
  // connected socket fails one of the two lookups and is skipped.
  for (int fd = 3; fd < 65536; ++fd) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t ll = sizeof local;
    socklen_t pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) {
      // Descriptor numbers can have gaps, so a closed one ends the scan only above 4096.
      if (errno == EBADF && fd > 4096) break;
      continue;
    }
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    auto port_of = [](const sockaddr_storage& s) -> int {
      // Ports are stored in network byte order and httplib reports them in host order, hence
      // ntohs.
      if (s.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(s).sin_port);
      if (s.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(s).sin6_port);
      return -1;
    };
    // Both ports have to match in this direction. When the client runs in the same process, its
    // own socket has the two ports swapped and is passed over.
    if (port_of(local) == req.local_port && port_of(peer) == req.remote_port) return fd;
  }
  return -1;
}

// Closes the connection at once: the client gets no answer at all.
void drop_connection(const httplib::Request& req, httplib::Response& res) {
  // shutdown() ends the traffic but leaves the descriptor open, so httplib still owns it and
  // closes it itself. If no socket is found, the client sees the 500 instead.
  int fd = find_socket(req);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  res.status = 500;
}

// httplib adds these entries to the request's headers itself; the client did not send them, so
// they stay out of the handlers' view and the log.
bool is_internal_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Gives the name a fault's route is compared with: "/api/tavo_products" yields "tavo_products",
// while "/api/products/3" yields "products/3". Other paths yield an empty text, which matches no
// fault because take_fault() ignores empty routes.
std::string module_resource_of(const HttpRequest& r) {
  if (r.path.rfind("/api/", 0) == 0) return r.path.substr(5);
  if (r.path == "/index.php") return param(r.query, "resource").value_or("");
  if (r.path.rfind("/admin-api/tavo/", 0) == 0)
    return resource_from_admin_path(r.path.substr(std::string("/admin-api/tavo/").size())).value_or("");
  return {};
}

bool loopback(const std::string& host) { return host == "127.0.0.1" || host == "localhost" || host == "::1"; }

}  // namespace

// Returns a copy, so the caller can go on using the fault after the lock is released, even if
// clear_faults() runs meanwhile. The first fault that fires ends the search, and later ones do not
// count this request.
std::optional<Fault> FakeShop::Impl::take_fault(const HttpRequest& r, const std::string& resource) {
  std::lock_guard<std::mutex> g(ctx.faults_mutex);
  for (std::size_t i = 0; i < ctx.faults.size(); ++i) {
    const Fault& f = ctx.faults[i];
    if (!f.method.empty() && f.method != r.method) continue;
    // A route starting with '/' is a prefix of the path, already without the shop prefix; any
    // other route must equal the module resource exactly.
    bool match = !f.route.empty() && (f.route.front() == '/' ? r.path.rfind(f.route, 0) == 0 : resource == f.route);
    if (!match) continue;
    // The hit is counted before skip and times are looked at. With skip 1 and times 2, hit 1
    // passes, hits 2 and 3 fire, and from hit 4 on the search moves to the next fault. A times of
    // 0 has no upper limit.
    std::uint32_t hit = ++ctx.fault_hits[i];
    if (hit <= f.skip) continue;
    if (f.times != 0 && hit > f.skip + f.times) continue;
    return f;
  }
  return std::nullopt;
}

namespace {

// Copies what the handlers need from httplib's request; the path is settled by the caller.
HttpRequest to_http_request(const httplib::Request& req, bool tls) {
  HttpRequest r;
  r.method = req.method;
  // The query is cut from the undecoded target, so raw_query holds the text as sent and
  // parse_query() works from that same text.
  auto q = req.target.find('?');
  r.raw_query = q == std::string::npos ? "" : req.target.substr(q + 1);
  r.query = parse_query(r.raw_query);
  for (const auto& [k, v] : req.headers)
    if (!is_internal_header(k)) r.headers.emplace_back(k, v);
  r.body = req.body;
  r.tls = tls;
  return r;
}

void send_response(httplib::Response& res, const HttpResponse& out) {
  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  // A 204 or 304 answer has no body by the HTTP standard, so neither content nor content type is
  // set.
  if (out.status != 204 && out.status != 304) res.set_content(out.body, out.content_type);
}

// Strips the shop prefix from the path; false when the path lies outside the shop.
bool strip_prefix(std::string& path, const std::string& prefix) {
  if (prefix.empty()) return true;
  // The character after the prefix must be '/' or the end: with "/shop", "/shop/api" becomes
  // "/api" and "/shop" becomes empty, but "/shopping" is outside.
  if (path.rfind(prefix, 0) != 0 || (path.size() > prefix.size() && path[prefix.size()] != '/')) return false;
  path = path.substr(prefix.size());
  return true;
}

HttpResponse fault_response(const Fault& f) {
  HttpResponse out;
  // A fault that gives only a body answers 200, and one that gives only a status answers with an
  // empty body.
  out.status = f.status.value_or(200);
  out.body = f.body.value_or("");
  out.content_type = f.content_type;
  out.headers = f.headers;
  return out;
}

HttpResponse not_found_page() {
  HttpResponse out;
  out.status = 404;
  out.content_type = "text/html; charset=utf-8";
  out.body = "<!doctype html><html><body><h1>Page introuvable</h1></body></html>";
  return out;
}

// Hands the request to the entry point that owns its path.
HttpResponse route(ShopContext& ctx, HttpRequest& r, bool update_service) {
  // This is a reference into r, so the assignment to r.path for the root page changes it too.
  const std::string& path = r.path;
  if (path == "/api" || path.rfind("/api/", 0) == 0 || path == "/index.php") return handle_webservice(ctx, r);
  if (path.rfind("/admin-api/", 0) == 0) return handle_admin_api(ctx, r);
  if (path.rfind("/img/p/", 0) == 0) return handle_image(ctx, r);
  if (update_service) return handle_updates(ctx, r);
  if (path == "/") {
    r.path = "/index.php";
    r.query.clear();
    return handle_webservice(ctx, r);
  }
  return not_found_page();
}

// Sends the head and the first `cut` bytes, then waits (and maybe closes)
// before the rest, as a slow or broken network would.
void send_stalled(httplib::Response& res, HttpResponse out, std::size_t cut, const Fault& f, Sleeper* sleeper) {
  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  // httplib calls the provider after this function and dispatch() have returned. The body and the
  // flag therefore live in shared pointers, and the fault's values are copied rather than reached
  // through f.
  auto body = std::make_shared<std::string>(std::move(out.body));
  auto stalled = std::make_shared<bool>(false);
  std::uint32_t ms = f.stall_ms;
  bool close = f.close_after_stall;
  // The full size is announced up front, so a connection closed after the stall leaves the client
  // with fewer bytes than promised.
  res.set_content_provider(body->size(), out.content_type,
                           [=](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // With a cut of 10 and a body of 100, the first call writes bytes 0
                             // to 9; the next starts at offset 10, sleeps once, then closes or
                             // sends the rest. A cut of 0 sleeps before any body byte.
                             if (offset >= cut && !*stalled) {
                               *stalled = true;
                               sleeper->sleep_ms(ms);
                               if (close) return false;
                             }
                             std::size_t end = offset < cut ? std::min(cut, offset + length) : offset + length;
                             end = std::min(end, body->size());
                             sink.write(body->data() + offset, end - offset);
                             return true;
                           });
}

}  // namespace

void FakeShop::Impl::log_request(const HttpRequest& r, const std::string& raw_path) {
  // The path is logged as received, with the shop prefix and percent escapes. The entry is built
  // before the lock is taken, which keeps the copying out of it.
  LoggedRequest entry{r.method, raw_path, r.raw_query, r.headers, r.body};
  std::lock_guard<std::mutex> g(ctx.log_mutex);
  // A demo shop runs for hours: keep the latest requests only.
  constexpr std::size_t kLogLimit = 20000;
  // Dropping 2000 entries at a time avoids shifting the whole vector on each request: a full log
  // falls to 18000, then grows back to 20000.
  if (ctx.log.size() >= kLogLimit) ctx.log.erase(ctx.log.begin(), ctx.log.begin() + kLogLimit / 10);
  ctx.log.push_back(std::move(entry));
}

// The order of steps matters: control calls and paths outside the shop leave before the log and
// the faults, and a request is logged before a fault can drop it, so the log shows dropped
// requests too.
void FakeShop::Impl::dispatch(const httplib::Request& req, httplib::Response& res) {
  HttpRequest r = to_http_request(req, options.https);
  std::string raw_path = req.target.substr(0, req.target.find('?'));

  std::string path = percent_decode(raw_path, false);
  // Control calls work without the shop prefix and cannot be hit by an injected fault, so faults
  // can still be managed while they are active. The 6 is the length of "/__ctl".
  if (path.rfind("/__ctl", 0) == 0) {
    send_response(res, handle_control(ctx, r, path.substr(6)));
    return;
  }
  // The maker's update service lives at the root whatever the shop prefix.
  bool update_service = path.rfind("/v1/", 0) == 0;
  if (!update_service && !strip_prefix(path, options.path_prefix)) {
    send_response(res, json_response(404, R"({"message":"hors de la boutique"})"));
    return;
  }
  // A request for the bare prefix leaves nothing after stripping and counts as the shop's root.
  if (path.empty()) path = "/";
  r.path = path;

  log_request(r, raw_path);

  // Called once per request, because a call advances the hit counters.
  std::optional<Fault> fault = take_fault(r, module_resource_of(r));
  if (fault) {
    // The delay comes first, so a fault with both settings waits and then drops.
    if (fault->delay_ms) ctx.sleeper.sleep_ms(fault->delay_ms);
    if (fault->drop) {
      drop_connection(req, res);
      return;
    }
    r.list_size = ListSize{fault->fewer, fault->more};
  }

  // A fault with a status or a body answers in place of the shop: the handler does not run and
  // nothing is written.
  HttpResponse out = (fault && (fault->status || fault->body)) ? fault_response(*fault) : route(ctx, r, update_service);

  // By now the handler has done its work, so a write stays applied although the client gets no
  // answer.
  if (fault && fault->cut_after_apply) {
    drop_connection(req, res);
    return;
  }
  // The body must be longer than the cut; otherwise there would be nothing left to hold back and
  // the answer goes out normally.
  if (fault && fault->stall_after && out.body.size() > *fault->stall_after) {
    send_stalled(res, std::move(out), *fault->stall_after, *fault, &ctx.sleeper);
    return;
  }
  send_response(res, out);
}

// Credentials and seed data are made here and not in start(), so they survive a stop and a new
// start.
FakeShop::FakeShop(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  auto& ctx = impl_->ctx;
  ShopConfig cfg = impl_->options.config;
  if (cfg.permissions.empty()) cfg.permissions = default_permissions();
  ctx.initial_config = cfg;
  ctx.config.set(cfg);
  ctx.credentials.webservice_key = random_key(32);
  ctx.credentials.client_id = "tavo-" + random_token(8);
  ctx.credentials.client_secret = random_token(32);
  // A plain pointer is enough: the signer and ctx live in the same Impl and end together.
  ctx.signer = &impl_->signer;
  ctx.store.replace(seed_data(impl_->options.seed));
  // Brings the prefix to the form strip_prefix() expects, a leading slash and no trailing one:
  // "shop/" becomes "/shop" and "/" becomes empty.
  auto& prefix = impl_->options.path_prefix;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!prefix.empty() && prefix.front() != '/') prefix.insert(prefix.begin(), '/');
}

// The accept thread has to be joined first: destroying a joinable std::thread ends the process.
FakeShop::~FakeShop() { stop(); }

// Returns nothing on success and an error text otherwise. A non-null server marks the shop as
// started.
std::optional<std::string> FakeShop::start() {
  Impl& m = *impl_;
  if (m.server) return "déjà démarrée";
  if (!loopback(m.options.host)) return "la boutique de test n'écoute que sur la boucle locale (127.0.0.1)";
  std::string host = m.options.host == "localhost" ? "127.0.0.1" : m.options.host;
  if (m.options.https) {
    if (auto err = make_self_signed(m.tls)) return err;
    m.ctx.certificate_pem = m.tls.pem;
    m.server = std::make_unique<httplib::SSLServer>(m.tls.cert, m.tls.key);
  } else {
    m.server = std::make_unique<httplib::Server>();
  }
  if (!m.server->is_valid()) return "serveur HTTP invalide";
  // A delayed or stalled request holds one of the 16 workers for as long as it sleeps.
  m.server->new_task_queue = [] { return new httplib::ThreadPool(16); };
  m.server->set_payload_max_length(std::size_t{256} * 1024 * 1024);
  m.server->set_tcp_nodelay(true);
  m.server->set_keep_alive_max_count(1000);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->dispatch(req, res); };
  m.server->Get(".*", handler);
  m.server->Post(".*", handler);
  m.server->Put(".*", handler);
  m.server->Patch(".*", handler);
  m.server->Delete(".*", handler);
  m.server->Options(".*", handler);
  m.server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "exception";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      // Not a std::exception: nothing more to say than the generic word.
      what = "exception";
    }
    res.status = 500;
    res.set_content("{\"message\":\"erreur interne de la boutique de test : " + what + "\"}", "application/json");
  });
  if (m.options.port == 0) {
    m.port = m.server->bind_to_any_port(host);
  } else {
    // -1 stands for a failed bind, so the check below covers both ways of binding.
    m.port = m.server->bind_to_port(host, m.options.port) ? m.options.port : -1;
  }
  if (m.port <= 0) {
    // Without the reset, a later start() would report the shop as already started.
    m.server.reset();
    return "impossible d'écouter sur " + host + ":" + std::to_string(m.options.port);
  }
  std::string scheme = m.options.https ? "https" : "http";
  std::string shown = host == "::1" ? "[::1]" : host;
  // Built from the bound port, since options.port may be 0 when the system chooses one.
  m.ctx.server_root = scheme + "://" + shown + ":" + std::to_string(m.port);
  m.ctx.shop_url = m.ctx.server_root + m.options.path_prefix;
  // Counterpart of wake_all() in stop(). It runs before the accept thread exists, so no request
  // can reach the sleeper first.
  m.ctx.sleeper.rearm();
  // The socket already listens: connections wait in its backlog until the
  // accept loop below takes them, so the shop is ready once start returns.
  httplib::Server* server = m.server.get();
  // The thread holds a plain pointer; stop() joins it before it frees the server.
  m.thread = std::thread([server] { server->listen_after_bind(); });
  return std::nullopt;
}

// Does nothing when the shop is not running, so calling it twice, or before the destructor, is
// fine.
void FakeShop::stop() {
  Impl& m = *impl_;
  if (!m.server) return;
  // Sleeping handlers are woken first; otherwise the join below would wait for their delays to run
  // out.
  m.ctx.sleeper.wake_all();
  // stop() only takes effect once the accept loop runs.
  for (int i = 0; i < 2000 && !m.server->is_running() && m.thread.joinable(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (m.server->is_running()) m.server->stop();
  if (m.thread.joinable()) m.thread.join();
  m.server.reset();
}

std::string FakeShop::url() const { return impl_->ctx.shop_url; }
// Leaves out the shop prefix, because dispatch() tests for "/__ctl" before it strips one.
std::string FakeShop::control_url() const { return impl_->ctx.server_root + "/__ctl"; }
std::uint16_t FakeShop::port() const { return static_cast<std::uint16_t>(impl_->port); }
std::string FakeShop::webservice_key() const { return impl_->ctx.credentials.webservice_key; }
std::string FakeShop::client_id() const { return impl_->ctx.credentials.client_id; }
std::string FakeShop::client_secret() const { return impl_->ctx.credentials.client_secret; }
std::string FakeShop::certificate_pem() const { return impl_->ctx.certificate_pem; }
std::string FakeShop::update_public_key() const { return impl_->signer.public_key_base64(); }
Store& FakeShop::store() { return impl_->ctx.store; }
ShopConfig FakeShop::config() const { return impl_->ctx.config.get(); }
void FakeShop::configure(const std::function<void(ShopConfig&)>& edit) { impl_->ctx.config.edit(edit); }

void FakeShop::add_fault(Fault fault) {
  std::lock_guard<std::mutex> g(impl_->ctx.faults_mutex);
  // faults and fault_hits are parallel lists: the same index means the same fault, so both change
  // under one lock.
  impl_->ctx.faults.push_back(std::move(fault));
  impl_->ctx.fault_hits.push_back(0);
}

void FakeShop::clear_faults() {
  std::lock_guard<std::mutex> g(impl_->ctx.faults_mutex);
  impl_->ctx.faults.clear();
  impl_->ctx.fault_hits.clear();
}

// Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
std::vector<LoggedRequest> FakeShop::request_log() const {
  std::lock_guard<std::mutex> g(impl_->ctx.log_mutex);
  return impl_->ctx.log;
}

void FakeShop::clear_request_log() {
  std::lock_guard<std::mutex> g(impl_->ctx.log_mutex);
  impl_->ctx.log.clear();
}

void FakeShop::reset(const std::string& seed) { reset_shop(impl_->ctx, seed); }

void FakeShop::revoke_tokens() {
  std::lock_guard<std::mutex> g(impl_->ctx.tokens_mutex);
  impl_->ctx.tokens.clear();
}

}  // namespace tavo_fakeshop
