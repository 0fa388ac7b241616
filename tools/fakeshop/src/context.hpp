#pragma once
// Internal: what every entry point of the fake shop shares. The HTTP server
// (the only file that includes httplib.h) turns each request into an
// HttpRequest and writes back the HttpResponse that a handler returns.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tavo_fakeshop/config.hpp"
#include "tavo_fakeshop/store.hpp"

namespace tavo_fakeshop {

using Params = std::vector<std::pair<std::string, std::string>>;

// How a fault bends the length of list answers.
struct ListSize {
  std::optional<std::uint32_t> fewer;
  std::optional<std::uint32_t> more;
};

struct HttpRequest {
  std::string method;
  std::string path;       // decoded path after the shop prefix, e.g. "/api/tavo_products"
  std::string raw_query;  // raw text after "?"
  Params query;           // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool tls = false;
  ListSize list_size;  // from a fault

  std::string header(const std::string& name) const;  // case-insensitive, "" when absent
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

HttpResponse json_response(int status, const std::string& body);

// Value of the first parameter named `name`, if any.
std::optional<std::string> param(const Params& params, const std::string& name);
// Splits "a=1&b=2" into decoded pairs, keeping order.
Params parse_query(const std::string& raw);
std::string percent_decode(const std::string& text, bool plus_as_space);

// Interruptible waits: a stopping server must not sit out a 30 s stall.
class Sleeper {
 public:
  void sleep_ms(std::uint32_t ms);
  void wake_all();
  void rearm();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

struct Credentials {
  std::string webservice_key;
  std::string client_id;
  std::string client_secret;
};

struct IssuedToken {
  std::vector<std::string> scopes;
  std::chrono::steady_clock::time_point expiry;
};

class ConfigHolder {
 public:
  ShopConfig get() const {
    std::lock_guard<std::mutex> g(mutex_);
    return config_;
  }
  template <typename F>
  void edit(F&& f) {
    std::lock_guard<std::mutex> g(mutex_);
    f(config_);
  }
  void set(ShopConfig c) {
    std::lock_guard<std::mutex> g(mutex_);
    config_ = std::move(c);
  }

 private:
  mutable std::mutex mutex_;
  ShopConfig config_;
};

class UpdateSigner;

struct ShopContext {
  Store store;
  ConfigHolder config;
  ShopConfig initial_config;
  Credentials credentials;
  std::string shop_url;     // scheme://host:port + prefix
  std::string server_root;  // scheme://host:port
  std::string certificate_pem;
  UpdateSigner* signer = nullptr;
  Sleeper sleeper;

  std::mutex tokens_mutex;
  std::map<std::string, IssuedToken> tokens;

  std::mutex faults_mutex;
  std::vector<Fault> faults;
  std::vector<std::uint32_t> fault_hits;

  std::mutex log_mutex;
  std::vector<LoggedRequest> log;
};

// Entry points, one per concern; each returns the whole answer.
HttpResponse handle_webservice(ShopContext& ctx, const HttpRequest& req);  // /api/..., /index.php
HttpResponse handle_admin_api(ShopContext& ctx, const HttpRequest& req);   // /admin-api/...
HttpResponse handle_image(ShopContext& ctx, const HttpRequest& req);       // /img/p/...
HttpResponse handle_updates(ShopContext& ctx, const HttpRequest& req);     // /v1/...
HttpResponse handle_control(ShopContext& ctx, const HttpRequest& req, const std::string& sub);

void reset_shop(ShopContext& ctx, const std::string& seed);
// Admin API paths ("products", "order-lines") to webservice resource names.
std::optional<std::string> resource_from_admin_path(const std::string& path);

// Default webservice permissions: every resource the application needs, all methods.
std::map<std::string, std::set<std::string>> default_permissions();
std::string random_token(std::size_t bytes);
std::optional<std::string> base64_decode(const std::string& text);
// User and password of a Basic Authorization header.
std::optional<std::pair<std::string, std::string>> basic_credentials(const HttpRequest& req);  // lower-case hex
std::string random_key(std::size_t length);  // upper-case letters and digits

}  // namespace tavo_fakeshop
