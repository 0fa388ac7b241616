// Sessions of one profile share its catalog cache: a shop opened again
// during a full rebuild reads the rebuilt file once the rebuild swaps it in,
// and a second rebuild of the same cache is refused whichever session asks.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "backend_test.hpp"

namespace tavo_app_lib {
namespace {

using nlohmann::json;
using testing::call;

class SharedCacheTest : public testing::ShopBackendTest {
 protected:
  void SetUp() override { start(); }

  std::future<Reply> call_later(std::string name, std::string payload) {
    auto answered = std::make_shared<std::promise<Reply>>();
    auto future = answered->get_future();
    backend_->handle(Invocation{std::move(name), std::move(payload)},
                     [answered](Reply reply) { answered->set_value(std::move(reply)); });
    return future;
  }

  // The first product as the open session's cache shows it.
  json first_row() {
    const Reply page = call(*backend_, "catalog_query", R"({"query":{"sort":"id","offset":0,"limit":1}})");
    EXPECT_TRUE(page.ok) << page.json;
    return json::parse(page.json).at("rows").at(0);
  }

  bool shop_was_asked_for_products() {
    const auto log = shop().request_log();
    return std::any_of(log.begin(), log.end(), [](const tavo_fakeshop::LoggedRequest& request) {
      return request.path.find("tavo_products") != std::string::npos;
    });
  }
};

TEST_F(SharedCacheTest, ReopeningDuringARebuildReadsTheRebuiltCache) {
  const std::string id = open_shop();
  ASSERT_TRUE(call(*backend_, "catalog_sync", R"({"full":true})").ok);
  const json before = first_row();
  const std::uint64_t product_id = before.at("id");
  shop().store().with([&](tavo_fakeshop::ShopData& d) { d.products.at(product_id).price = "77.000000"; });

  shop().clear_request_log();
  shop().add_fault({.route = "tavo_products", .delay_ms = 300});
  auto rebuilt = call_later("catalog_sync", R"({"full":true})");
  while (!shop_was_asked_for_products()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // The same shop opened again while the first session rebuilds its cache.
  const Reply reopened = call(*backend_, "catalog_open", json{{"profileId", id}}.dump());
  ASSERT_TRUE(reopened.ok) << reopened.json;
  EXPECT_FALSE(json::parse(reopened.json).at("needsFullSync").get<bool>());
  EXPECT_EQ(call(*backend_, "catalog_sync", R"({"full":true})").json,
            R"({"kind":"Validation","detail":"une synchronisation est déjà en cours"})");
  EXPECT_EQ(first_row().at("price"), before.at("price"));

  const Reply first = rebuilt.get();
  ASSERT_TRUE(first.ok) << first.json;
  EXPECT_EQ(first_row().at("price"), "77.000000");
  shop().clear_faults();
  const Reply again = call(*backend_, "catalog_sync", R"({"full":true})");
  EXPECT_TRUE(again.ok) << again.json;
}

}  // namespace
}  // namespace tavo_app_lib
