// The main road through the dispatcher against the fake shop over loopback:
// save a profile, test it, open it, synchronise and browse.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

#include "backend_test.hpp"
#include "tavo_app_lib/secrets.hpp"
#include "tavo_base/base64.hpp"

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

namespace tavo_app_lib {
namespace {

TEST_F(OpenShopTest, TypedKeyReachesTheShopTrimmed) {
  const std::string id = save_webservice_profile(" " + shop_->webservice_key() + " ");
  EXPECT_EQ(host_->secrets().read(id)->value_or(""), " " + shop_->webservice_key() + " ");
  shop_->clear_request_log();
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);
  ASSERT_TRUE(call(*backend_, "catalog_sync", R"({"full":true})").ok);
  const auto log = shop_->request_log();
  ASSERT_FALSE(log.empty());
  const std::string expected = "Basic " + tavo_base::base64::encode(shop_->webservice_key() + ":");
  for (const auto& request : log) {
    const auto header = std::find_if(request.headers.begin(), request.headers.end(),
                                     [](const auto& h) { return h.first == "Authorization"; });
    ASSERT_NE(header, request.headers.end()) << request.path;
    EXPECT_EQ(header->second, expected) << request.path;
  }
}

TEST_F(OpenShopTest, SlowCommandDoesNotHoldUpAnother) {
  const std::string id = save_webservice_profile(shop_->webservice_key());
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);
  tavo_fakeshop::Fault slow;
  slow.route = "tavo_meta";
  slow.delay_ms = 3000;
  shop_->add_fault(slow);

  std::promise<Reply> sync_answer;
  const auto started = std::chrono::steady_clock::now();
  backend_->handle(Invocation{"catalog_sync", R"({"full":true})"},
                   [&](Reply reply) { sync_answer.set_value(std::move(reply)); });
  // Answered while the synchronisation still waits for the shop.
  const Reply listed = call(*backend_, "journal_list");
  EXPECT_TRUE(listed.ok) << listed.json;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
  auto pending = sync_answer.get_future();
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_TRUE(pending.get().ok);
}

TEST_F(OpenShopTest, UnsignedPlanIdsAreRefusedAtDecoding) {
  EXPECT_EQ(call(*backend_, "bulk_apply", R"({"planId":-1})").json,
            R"("invalid args `planId` for command `bulk_apply`: invalid value: integer `-1`, expected u64")");
}

}  // namespace
}  // namespace tavo_app_lib
