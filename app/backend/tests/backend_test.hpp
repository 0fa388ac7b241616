#pragma once
// Fixtures for tests that go through the dispatcher: a started back end on
// fresh folders, and one beside a fake shop on loopback with a saved profile.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "tavo_app_lib/backend.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "test_host.hpp"

namespace tavo_app_lib::testing {

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override { start_backend(); }

  void start_backend() {
    host_ = std::make_shared<TestHost>(dir_.path());
    auto started = Backend::start(host_);
    ASSERT_TRUE(started) << started.error();
    backend_ = std::move(*started);
  }

  TempDir dir_;
  std::shared_ptr<TestHost> host_;
  std::unique_ptr<Backend> backend_;
};

class ShopBackendTest : public BackendTest {
 protected:
  void SetUp() override {}

  // Starts the fake shop, then the back end.
  void start(tavo_fakeshop::Options options = {.seed = "demo"}) {
    shop_.emplace(std::move(options));
    ASSERT_FALSE(shop_->start().has_value());
    start_backend();
  }

  // Saves a webservice profile for the fake shop (a development shop, since
  // it speaks plain http) and returns its id.
  std::string save_webservice_profile(const std::string& key, const std::string& station = "Caisse") {
    const nlohmann::json input = {{"kind", "webservice"}, {"name", "Démo"},     {"url", shop().url() + "/"},
                                  {"secret", key},        {"station", station}, {"devInsecureTls", true}};
    const Reply saved = call(*backend_, "save_profile", nlohmann::json{{"input", input}}.dump());
    EXPECT_TRUE(saved.ok) << saved.json;
    return saved.ok ? nlohmann::json::parse(saved.json).at("id").get<std::string>() : std::string();
  }

  // Saves a profile for the fake shop and opens it; returns the profile id.
  std::string open_shop(const std::string& station = "Caisse") {
    const std::string id = save_webservice_profile(shop().webservice_key(), station);
    const Reply opened = call(*backend_, "catalog_open", nlohmann::json{{"profileId", id}}.dump());
    EXPECT_TRUE(opened.ok) << opened.json;
    return id;
  }

  // Saves an Admin API profile for the fake shop (client credentials over
  // plain http, so a development shop) and opens it; returns the profile id.
  std::string open_admin_api_shop(const std::string& station = "Caisse") {
    const nlohmann::json input = {{"kind", "admin_api"},
                                  {"name", "Démo 9"},
                                  {"url", shop().url() + "/"},
                                  {"clientId", shop().client_id()},
                                  {"secret", shop().client_secret()},
                                  {"station", station},
                                  {"devInsecureTls", true}};
    const Reply saved = call(*backend_, "save_profile", nlohmann::json{{"input", input}}.dump());
    EXPECT_TRUE(saved.ok) << saved.json;
    if (!saved.ok) return {};
    const std::string id = nlohmann::json::parse(saved.json).at("id").get<std::string>();
    const Reply opened = call(*backend_, "catalog_open", nlohmann::json{{"profileId", id}}.dump());
    EXPECT_TRUE(opened.ok) << opened.json;
    return id;
  }

  // The started shop; a test that uses it before start() is itself wrong.
  tavo_fakeshop::FakeShop& shop() {
    if (!shop_) throw std::logic_error("the fake shop is not started");
    return *shop_;
  }
  const tavo_fakeshop::FakeShop& shop() const {
    if (!shop_) throw std::logic_error("the fake shop is not started");
    return *shop_;
  }

  std::optional<tavo_fakeshop::FakeShop> shop_;
};

}  // namespace tavo_app_lib::testing
