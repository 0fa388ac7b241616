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
#include "tavo_connector/http.hpp"

namespace tavo_app_lib {
namespace {

using testing::call;

// Each test gets its own backend and fake shop, started before its body runs. Commands go in as
// JSON text through call(), and the effects are read from the answers, from the host's files and
// secrets, or from the shop's request log.
class OpenShopTest : public testing::ShopBackendTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(OpenShopTest, OpenSyncAndBrowse) {
  // The spaces around the key imitate a careless paste; opening and synchronising must work all
  // the same.
  const std::string id = save_webservice_profile(" " + shop_->webservice_key() + " ");

  const Reply opened = call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})");
  ASSERT_TRUE(opened.ok) << opened.json;
  // Opening a profile for the first time reports an empty cache that has never been synchronised
  // and needs a full run.
  EXPECT_EQ(opened.json, R"({"profileId":")" + id + R"(","name":"Démo","url":")" + shop_->url() +
                             R"(","station":"Caisse","count":0,"lastSyncAt":null,"needsFullSync":true})");
  // The cache file and the thumbnail folder are named after the profile id, so two profiles do not
  // share them.
  EXPECT_TRUE(std::filesystem::exists(host_->data_dir() / "cache" / (id + ".db")));
  EXPECT_TRUE(std::filesystem::is_directory(host_->data_dir() / "cache" / "thumbs" / id));

  // Even without asking for a full run, the first synchronisation has to fill the empty cache.
  const Reply synced = call(*backend_, "catalog_sync", R"({"full":false})");
  ASSERT_TRUE(synced.ok) << synced.json;
  const Reply page = call(*backend_, "catalog_query", R"({"query":{"offset":0,"limit":10}})");
  ASSERT_TRUE(page.ok) << page.json;
  // The total counts the products that match the query, not the rows of the page, which stops at
  // 10.
  const auto total = nlohmann::json::parse(page.json).at("total").get<std::uint64_t>();
  EXPECT_GT(total, 0u);
  EXPECT_EQ(nlohmann::json::parse(synced.json).at("info").at("count").get<std::uint64_t>(), total);
}

TEST_F(OpenShopTest, UnknownProfileKeepsTheOpenShop) {
  const std::string id = save_webservice_profile(shop_->webservice_key());
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);
  // A well-formed id that no profile has and an id with path characters are refused with different
  // messages. The second matters because the id becomes part of file names in the cache.
  EXPECT_EQ(call(*backend_, "catalog_open", R"({"profileId":"nobody"})").json,
            R"({"kind":"Validation","detail":"profil introuvable"})");
  EXPECT_EQ(call(*backend_, "catalog_open", R"({"profileId":"../x"})").json,
            R"({"kind":"Validation","detail":"identifiant de profil invalide"})");
  EXPECT_TRUE(call(*backend_, "journal_list").ok);  // the first shop is still open
}

TEST_F(OpenShopTest, ConnectionTestUsesTheStoredSecret) {
  const std::string id = save_webservice_profile(shop_->webservice_key());
  // A null secret together with an id means that the key already saved for this profile is to be
  // used.
  nlohmann::json input = {{"id", id},          {"kind", "webservice"}, {"name", "Démo"},        {"url", shop_->url()},
                          {"secret", nullptr}, {"station", ""},        {"devInsecureTls", true}};
  const Reply report = call(*backend_, "test_connection", nlohmann::json{{"input", input}}.dump());
  ASSERT_TRUE(report.ok) << report.json;
  const auto steps = nlohmann::json::parse(report.json).at("steps");
  EXPECT_EQ(steps.size(), 5u);

  // Without the id there is no saved key to fall back on, so the same null secret is now refused.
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
  // The key is stored exactly as typed; the trimming happens when it is used.
  EXPECT_EQ(host_->secrets().read(id)->value_or(""), " " + shop_->webservice_key() + " ");
  // Leaves in the log only the requests made by the opening and the synchronisation below.
  shop_->clear_request_log();
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);
  ASSERT_TRUE(call(*backend_, "catalog_sync", R"({"full":true})").ok);
  const auto log = shop_->request_log();
  // The loop would pass without checking anything if the log were empty.
  ASSERT_FALSE(log.empty());
  // The webservice takes the key as the user name with an empty password, hence the colon at the
  // end.
  const std::string expected = "Basic " + tavo_base::base64::encode(shop_->webservice_key() + ":");
  for (const auto& request : log) {
    const auto header = std::find_if(request.headers.begin(), request.headers.end(),
                                     [](const auto& h) { return h.first == "Authorization"; });
    // Stops the test here, because the next line reads through the iterator.
    ASSERT_NE(header, request.headers.end()) << request.path;
    EXPECT_EQ(header->second, expected) << request.path;
  }
}

TEST_F(OpenShopTest, SlowCommandDoesNotHoldUpAnother) {
  const std::string id = save_webservice_profile(shop_->webservice_key());
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);
  tavo_fakeshop::Fault slow;
  // The synchronisation reads this route, so a delay of 3 seconds there keeps it busy while the
  // other command runs.
  slow.route = "tavo_meta";
  slow.delay_ms = 3000;
  shop_->add_fault(slow);

  // The callback refers to this local promise, so the test must not return before the answer
  // arrives. The checks up to the final get() are therefore EXPECT and not ASSERT, which would
  // leave early.
  std::promise<Reply> sync_answer;
  const auto started = std::chrono::steady_clock::now();
  backend_->handle(Invocation{"catalog_sync", R"({"full":true})"},
                   [&](Reply reply) { sync_answer.set_value(std::move(reply)); });
  // Answered while the synchronisation still waits for the shop.
  const Reply listed = call(*backend_, "journal_list");
  EXPECT_TRUE(listed.ok) << listed.json;
  // Under the 3 seconds of the delay: a dispatcher that ran commands one after the other would
  // take longer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
  auto pending = sync_answer.get_future();
  // A wait of zero only polls, and the timeout shows that the synchronisation is still running.
  // The get() below then blocks until it ends.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_TRUE(pending.get().ok);
}

// The shop's own first page of three products, re-served with the paging
// members a test sets.
TEST_F(OpenShopTest, FullSyncPagingEndsWhereTheShopStopsSayingWhereToGoOn) {
  open_shop();
  auto client = tavo_connector::HttpClient::create();
  ASSERT_TRUE(client);
  // Fetched by a separate client, so that the altered page keeps real products in the shop's own
  // format.
  auto request = tavo_connector::HttpRequest::get(shop_->url() + "/api/tavo_products?after_id=0&limit=3");
  request.auth = tavo_connector::BasicAuth{shop_->webservice_key(), ""};
  const auto first = client->send(request);
  ASSERT_TRUE(first && first->status == 200);
  nlohmann::json page = nlohmann::json::parse(first->body);
  ASSERT_EQ(page.at("items").size(), 3u);

  struct Case {
    const char* what;
    nlohmann::json next_after_id;
    const char* answer;  // null: the run succeeds with the page's rows
  };
  // The order matters: the first case must succeed and leave three rows in the cache, which the
  // second, failing case then finds untouched.
  const Case cases[] = {
      {"more announced without a next id", nullptr, nullptr},
      {"a next id that does not advance", 0,
       R"({"kind":"Server","detail":"tavo_products : la pagination n'avance pas"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // More pages are announced in both cases; what varies is the id to go on from. Null ends the
    // run normally, while 0, the id the run started from, would ask for the same page again and is
    // an error.
    page["hasMore"] = true;
    page["nextAfterId"] = c.next_after_id;
    shop_->clear_faults();
    // Served once only: a further request would reach the shop's real pages, bring more rows and
    // show in the count below.
    shop_->add_fault({.route = "tavo_products", .times = 1, .status = 200, .body = page.dump()});
    shop_->clear_request_log();
    const Reply synced = call(*backend_, "catalog_sync", R"({"full":true})");
    if (c.answer != nullptr) {
      EXPECT_EQ(synced.json, c.answer);
    } else {
      ASSERT_TRUE(synced.ok) << synced.json;
      EXPECT_EQ(nlohmann::json::parse(synced.json).at("report").at("upserted"), 3);
    }
    // The cache holds the three rows either way: a failed run leaves the
    // previous one's.
    const Reply rows = call(*backend_, "catalog_query", R"({"query":{"offset":0,"limit":10}})");
    ASSERT_TRUE(rows.ok) << rows.json;
    EXPECT_EQ(nlohmann::json::parse(rows.json).at("total"), 3);
    // Adds one for each logged request that carries the paging parameter. Exactly 1 shows that
    // neither case went on to a second page.
    std::size_t product_pages = 0;
    for (const auto& logged : shop_->request_log())
      product_pages += logged.query.find("after_id=") != std::string::npos;
    EXPECT_EQ(product_pages, 1u);
  }
}

TEST_F(OpenShopTest, UnsignedPlanIdsAreRefusedAtDecoding) {
  // Plan ids are unsigned, so -1 fails while the arguments are decoded, before the command runs.
  // The answer is then a plain JSON string and not the usual object with a kind and a detail.
  EXPECT_EQ(call(*backend_, "bulk_apply", R"({"planId":-1})").json,
            R"("invalid args `planId` for command `bulk_apply`: invalid value: integer `-1`, expected u64")");
}

}  // namespace
}  // namespace tavo_app_lib
