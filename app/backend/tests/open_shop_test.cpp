// The main road through the dispatcher against the fake shop over loopback:
// save a profile, test it, open it, synchronise and browse.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend_test.hpp"

namespace tavo_app_lib {
namespace {

using testing::call;

class OpenShopTest : public testing::ShopBackendTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(OpenShopTest, OpenSyncAndBrowse) {
  const std::string id = save_webservice_profile(" " + shop_->webservice_key() + " ");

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
  const std::string id = save_webservice_profile(shop_->webservice_key());
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);
  EXPECT_EQ(call(*backend_, "catalog_open", R"({"profileId":"nobody"})").json,
            R"({"kind":"Validation","detail":"profil introuvable"})");
  EXPECT_EQ(call(*backend_, "catalog_open", R"({"profileId":"../x"})").json,
            R"({"kind":"Validation","detail":"identifiant de profil invalide"})");
  EXPECT_TRUE(call(*backend_, "journal_list").ok);  // the first shop is still open
}

TEST_F(OpenShopTest, ConnectionTestUsesTheStoredSecret) {
  const std::string id = save_webservice_profile(shop_->webservice_key());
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
