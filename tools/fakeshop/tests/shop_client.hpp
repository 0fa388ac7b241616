/*
 * Sends the tests' requests to a running fake shop and hands back plain answers they can compare.
 * ShopClient splits the shop's address into a root, which the HTTP client connects to, and a
 * prefix, which goes in front of shop paths but not of control paths. Each call ends in to_answer,
 * so a dropped connection shows up as status 0 instead of an exception. The shop must be started
 * first and outlive the client.
 */
#pragma once
// A small client over real loopback HTTP for the fake shop's own tests.

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tavo_fakeshop/fake_shop.hpp"

namespace tavo_fakeshop::testing {

using nlohmann::json;

struct Answer {
  int status = 0;  // 0: no answer
  std::string body;
  httplib::Headers headers;
  // Throws if the body is not JSON, which includes the empty body of a request without an answer.
  json parsed() const { return json::parse(body); }
};

inline Answer to_answer(const httplib::Result& r) {
  if (!r) return {};
  return {r->status, r->body, r->headers};
}

// Requests relative to the shop root (prefix included).
class ShopClient {
 public:
  // The timeouts are in seconds and keep a stalled shop from blocking a test for long.
  explicit ShopClient(FakeShop& shop) : shop_(shop), client_(root(shop.url())) {
    client_.set_connection_timeout(5);
    client_.set_read_timeout(10);
    prefix_ = shop.url().substr(root(shop.url()).size());
  }

  Answer get(const std::string& path, const httplib::Headers& headers = {}) {
    return to_answer(client_.Get(prefix_ + path, headers));
  }
  Answer ws_get(const std::string& path) { return get(path, basic(shop_.webservice_key())); }
  Answer ws_post(const std::string& path, const std::string& body) {
    return to_answer(client_.Post(prefix_ + path, basic(shop_.webservice_key()), body, "application/json"));
  }
  Answer post(const std::string& path, const httplib::Headers& headers, const std::string& body,
              const std::string& type) {
    return to_answer(client_.Post(prefix_ + path, headers, body, type.c_str()));
  }
  // Control API calls ignore the shop prefix.
  Answer ctl(const std::string& method, const std::string& sub, const std::string& body = "") {
    std::string path = "/__ctl" + sub;
    if (method == "GET") return to_answer(client_.Get(path));
    if (method == "DELETE") return to_answer(client_.Delete(path));
    // Any method other than GET and DELETE is sent as a POST.
    return to_answer(client_.Post(path, body, "application/json"));
  }

  static httplib::Headers basic(const std::string& key) { return {httplib::make_basic_authentication_header(key, "")}; }
  static std::string root(const std::string& url) {
    auto scheme_end = url.find("://") + 3;
    auto slash = url.find('/', scheme_end);
    return slash == std::string::npos ? url : url.substr(0, slash);
  }

 private:
  FakeShop& shop_;
  httplib::Client client_;
  std::string prefix_;
};

}  // namespace tavo_fakeshop::testing
