/*
 * Runs a test against an in-process shop that SetUp starts. Profiles take their URL and
 * credentials from the shop running at that moment, and connect() joins a profile to the fixture's
 * clock, so a test advances time without sleeping. Faults and configuration go in through the
 * shop, and the request log comes back out filtered by path.
 */
#pragma once
// A fake PrestaShop 9 shop on loopback and a connector pointed at it, on a
// manual clock, with helpers to read what the shop received.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tavo_base/clock.hpp"
#include "tavo_conn_ps9/ps9_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"

namespace tavo_conn_ps9::testing {

class Ps9ShopTest : public ::testing::Test {
 protected:
  // Plain HTTP by default; tests of TLS start their own shop with start_shop(true).
  void SetUp() override { start_shop(false); }

  // Replaces any shop already running, so profiles and connectors made earlier still point at the
  // old one.
  void start_shop(bool https, tavo_fakeshop::ShopConfig config = {}) {
    tavo_fakeshop::Options options;
    options.https = https;
    options.config = std::move(config);
    shop_ = std::make_unique<tavo_fakeshop::FakeShop>(options);
    auto failure = shop_->start();
    ASSERT_FALSE(failure) << *failure;
  }

  tavo_fakeshop::FakeShop& shop() { return *shop_; }

  // A development profile (plain http:// and the self-signed certificate
  // allowed) unless told otherwise.
  Ps9Profile profile(bool development = true) const {
    return Ps9Profile{shop_->url(), shop_->client_id(), shop_->client_secret(), development};
  }

  std::unique_ptr<Ps9Connector> connect(Ps9Profile p) {
    auto connector = Ps9Connector::create(std::move(p), clock_);
    // EXPECT rather than ASSERT, since ASSERT needs a void function. A failed creation is reported
    // here and gives the caller null.
    EXPECT_TRUE(connector.has_value());
    return connector ? std::move(*connector) : nullptr;
  }
  std::unique_ptr<Ps9Connector> connect() { return connect(profile()); }

  std::vector<tavo_fakeshop::LoggedRequest> requests_to(std::string_view path) const {
    std::vector<tavo_fakeshop::LoggedRequest> out;
    for (auto& r : shop_->request_log()) {
      if (r.path == path) out.push_back(std::move(r));
    }
    return out;
  }
  std::vector<tavo_fakeshop::LoggedRequest> token_requests() const { return requests_to("/admin-api/access_token"); }

  static std::string header(const tavo_fakeshop::LoggedRequest& r, std::string_view name) {
    for (const auto& [k, v] : r.headers) {
      // The four-iterator form also compares lengths, so "Content" does not match "Content-Type".
      // An absent header reads as an empty string.
      if (std::equal(k.begin(), k.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return v;
      }
    }
    return {};
  }

  void fault(tavo_fakeshop::Fault f) { shop_->add_fault(std::move(f)); }
  void configure(const std::function<void(tavo_fakeshop::ShopConfig&)>& edit) { shop_->configure(edit); }

  // Handed over when a connector is created, so replacing the pointer affects only connectors made
  // afterwards.
  std::shared_ptr<tavo_base::ManualClock> clock_ = std::make_shared<tavo_base::ManualClock>(0, 1'000'000'000);
  std::unique_ptr<tavo_fakeshop::FakeShop> shop_;
};

inline std::set<std::string> all_scopes_but(std::initializer_list<std::string> refused) {
  std::set<std::string> scopes = {"product_read",  "product_write",  "category_read", "category_write",
                                  "customer_read", "customer_write", "tavo_read",     "tavo_write"};
  // Erasing an unknown name does nothing, so a misspelt scope leaves all eight granted.
  for (const auto& s : refused) scopes.erase(s);
  return scopes;
}

}  // namespace tavo_conn_ps9::testing
