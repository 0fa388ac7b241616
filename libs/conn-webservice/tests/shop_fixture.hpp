/*
 * Starts a fake shop, builds a connector from its URL and key, and turns its request log into
 * strings that tests can compare with what they expected to be sent. Setup problems are recorded
 * as test failures without stopping the test: a shop that did not start is still returned, while a
 * connector that could not be created comes back null. Keep the shop alive for as long as the
 * connector sends requests.
 */
#pragma once
// A fake shop on loopback and a connector to it, for the connector's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"

namespace tavo_conn_webservice::testing {

inline std::unique_ptr<tavo_fakeshop::FakeShop> start_shop(tavo_fakeshop::Options options = {}) {
  auto shop = std::make_unique<tavo_fakeshop::FakeShop>(std::move(options));
  if (auto error = shop->start()) ADD_FAILURE() << "fake shop did not start: " << *error;
  return shop;
}

inline std::unique_ptr<tavo_fakeshop::FakeShop> start_shop(const std::string& ps_version) {
  tavo_fakeshop::Options options;
  options.config.ps_version = ps_version;
  return start_shop(std::move(options));
}

// An empty key means the shop's own, so a test cannot send an empty key through this helper.
inline std::unique_ptr<WebserviceConnector> connect(const tavo_fakeshop::FakeShop& shop, bool insecure_tls = false,
                                                    std::string key = "") {
  auto connector = WebserviceConnector::create(
      WebserviceProfile{shop.url(), key.empty() ? shop.webservice_key() : key, insecure_tls});
  if (!connector) {
    ADD_FAILURE() << connector.error().display();
    return nullptr;
  }
  return std::move(*connector);
}

// Path and query of a logged request, as the shop received them.
inline std::string target(const tavo_fakeshop::LoggedRequest& request) {
  return request.query.empty() ? request.path : request.path + "?" + request.query;
}

inline std::vector<std::string> targets(const tavo_fakeshop::FakeShop& shop) {
  std::vector<std::string> out;
  for (const auto& request : shop.request_log()) out.push_back(target(request));
  return out;
}

// Names are compared without regard to case and the first match wins. An absent header and an
// empty one both give "".
inline std::string header(const tavo_fakeshop::LoggedRequest& request, std::string name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& [k, v] : request.headers) {
    if (lower(k) == lower(name)) return v;
  }
  return {};
}

}  // namespace tavo_conn_webservice::testing
