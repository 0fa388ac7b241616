// An Admin API shop that forgets its tokens (revoked, restored from a
// backup): on every road the page takes, the refused token is sent once and
// the next request negotiates a new one, without reopening the shop.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "backend_test.hpp"

namespace tavo_app_lib::testing {
namespace {

using nlohmann::json;

struct Road {
  const char* name;
  const char* command;
  json args;
  friend void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }
};

class TokenRenewalTest : public ShopBackendTest, public ::testing::WithParamInterface<Road> {
 protected:
  void SetUp() override {
    start();
    open_admin_api_shop();
    const Reply synced = call(*backend_, "catalog_sync", json{{"full", true}}.dump());
    ASSERT_TRUE(synced.ok) << synced.json;
  }
  // The bearer tokens the shop's module endpoints received, in order.
  std::vector<std::string> module_tokens() const {
    std::vector<std::string> out;
    for (const auto& request : shop().request_log()) {
      if (request.path.find("/admin-api/tavo/") == std::string::npos) continue;
      for (const auto& [name, value] : request.headers)
        if (name == "Authorization") out.push_back(value);
    }
    return out;
  }
  std::size_t token_requests() const {
    std::size_t count = 0;
    for (const auto& request : shop().request_log())
      if (request.path.ends_with("/admin-api/access_token")) ++count;
    return count;
  }
};

TEST_P(TokenRenewalTest, ARevokedTokenIsRefusedOnceThenRenewed) {
  const Road& road = GetParam();
  const std::vector<std::string> before = module_tokens();
  ASSERT_FALSE(before.empty());
  const std::string stale = before.back();
  shop().revoke_tokens();
  shop().clear_request_log();

  // The first call may fail on the refusal; the next one works.
  call(*backend_, road.command, road.args.dump());
  const Reply again = call(*backend_, road.command, road.args.dump());
  EXPECT_TRUE(again.ok) << again.json;
  if (again.ok && std::string(road.command) == "module_status") {
    EXPECT_EQ(json::parse(again.json).at("error"), nullptr) << again.json;
  }
  const std::vector<std::string> sent = module_tokens();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), stale), 1) << "the refused token goes once, never again";
  EXPECT_EQ(token_requests(), 1u);
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back(), stale);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, TokenRenewalTest,
    ::testing::Values(Road{"CatalogSync", "catalog_sync", {{"full", false}}},
                      Road{"Orders", "orders_list", {{"since", "2000-01-01"}}},
                      Road{"Customers", "customers_list", json::object()},
                      Road{"Promotions", "promos_overview", json::object()},
                      Road{"Accounting",
                           "accounting_preview",
                           {{"from", "2025-01-01"}, {"to", "2025-01-31"}, {"settings", json::object()}}},
                      Road{"ModuleStatus", "module_status", json::object()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo_app_lib::testing
