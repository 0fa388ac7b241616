// The main road through the dispatcher against the fake shop over loopback:
// save a profile, test it, open it, synchronise and browse.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavo_app_lib/backend.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "test_host.hpp"

namespace tavo_app_lib {
namespace {

using testing::call;

class OpenShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop_.emplace(tavo_fakeshop::Options{.seed = "demo"});
    ASSERT_FALSE(shop_->start().has_value());
    host_ = std::make_shared<testing::TestHost>(dir_.path());
    auto started = Backend::start(host_);
    ASSERT_TRUE(started) << started.error();
    backend_ = std::move(*started);
  }

  // Saves a webservice profile for the fake shop and returns its id.
  std::string save_profile(const std::string& key) {
    nlohmann::json input = {{"kind", "webservice"}, {"name", "Démo"},    {"url", shop_->url() + "/"},
                            {"secret", key},        {"station", "Caisse"}, {"devInsecureTls", true}};
    const Reply saved = call(*backend_, "save_profile", nlohmann::json{{"input", input}}.dump());
    EXPECT_TRUE(saved.ok) << saved.json;
    return nlohmann::json::parse(saved.json).at("id").get<std::string>();
  }

  testing::TempDir dir_;
  std::optional<tavo_fakeshop::FakeShop> shop_;
  std::shared_ptr<testing::TestHost> host_;
  std::unique_ptr<Backend> backend_;
};

TEST_F(OpenShopTest, OpenSyncAndBrowse) {
  const std::string id = save_profile(" " + shop_->webservice_key() + " ");

  const Reply opened = call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})");
  ASSERT_TRUE(opened.ok) << opened.json;
  EXPECT_EQ(opened.json, R"({"profileId":")" + id + R"(","name":"Démo","url":")" + shop_->url() +
                             R"(","station":"Caisse","count":0,"lastSyncAt":null,"needsFullSync":true})");
  EXPECT_TRUE(std::filesystem::exists(host_->data_dir() / "cache" / (id + ".db")));
  EXPECT_TRUE(std::filesystem::is_directory(host_->data_dir() / "cache" / "thumbs" / id));

  const Reply synced = call(*backend_, "catalog_sync", R"({"full":false})");
  ASSERT_TRUE(synced.ok) << synced.json;
  const Reply page = call(*backend_, "catalog_query", R"({"query":{"offset":0,"limit":10}})");
  ASSERT_TRUE(page.ok) << page.json;
  const auto total = nlohmann::json::parse(page.json).at("total").get<std::uint64_t>();
  EXPECT_GT(total, 0u);
  EXPECT_EQ(nlohmann::json::parse(synced.json).at("info").at("count").get<std::uint64_t>(), total);
}

TEST_F(OpenShopTest, UnknownProfileKeepsTheOpenShop) {
  const std::string id = save_profile(shop_->webservice_key());
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);
  EXPECT_EQ(call(*backend_, "catalog_open", R"({"profileId":"nobody"})").json,
            R"({"kind":"Validation","detail":"profil introuvable"})");
  EXPECT_EQ(call(*backend_, "catalog_open", R"({"profileId":"../x"})").json,
            R"({"kind":"Validation","detail":"identifiant de profil invalide"})");
  EXPECT_TRUE(call(*backend_, "journal_list").ok);  // the first shop is still open
}

TEST_F(OpenShopTest, ConnectionTestUsesTheStoredSecret) {
  const std::string id = save_profile(shop_->webservice_key());
  nlohmann::json input = {{"id", id},           {"kind", "webservice"}, {"name", "Démo"},
                          {"url", shop_->url()}, {"secret", nullptr},    {"station", ""},
                          {"devInsecureTls", true}};
  const Reply report = call(*backend_, "test_connection", nlohmann::json{{"input", input}}.dump());
  ASSERT_TRUE(report.ok) << report.json;
  const auto steps = nlohmann::json::parse(report.json).at("steps");
  EXPECT_EQ(steps.size(), 5u);

  input.erase("id");
  EXPECT_EQ(call(*backend_, "test_connection", nlohmann::json{{"input", input}}.dump()).json,
            R"({"kind":"Validation","detail":"clé Webservice requise"})");
}

}  // namespace
}  // namespace tavo_app_lib
