// The Admin API entry of the fake shop: tokens, scopes, Bearer checks and
// the module endpoints with their wrapping.

#include <gtest/gtest.h>

#include <thread>

#include "shop_client.hpp"

namespace tavo_fakeshop::testing {
namespace {

// Asking for the full list makes a single withdrawn scope enough to have the whole request
// refused, which the refusal tests rely on.
const std::string kAllScopes =
    "product_read product_write category_read category_write customer_read customer_write tavo_read tavo_write";

// Gives each test its own running shop posing as version 9.0.0. The client keeps a reference to
// the shop and reads its address on construction, so it is created after start() and declared
// after the shop, which destroys it first.
struct AdminShop : ::testing::Test {
  void SetUp() override {
    Options o;
    o.config.ps_version = "9.0.0";
    shop = std::make_unique<FakeShop>(o);
    // start() returns an error text on failure. A fatal assertion in SetUp keeps the test body
    // from running with a null client.
    ASSERT_FALSE(shop->start().has_value());
    client = std::make_unique<ShopClient>(*shop);
  }

  // An empty secret stands for the shop's own, so this helper cannot send a truly empty one. Only
  // the scopes are percent-encoded, since they contain spaces; the id and secret go in as they
  // are.
  [[nodiscard]] Answer token(const std::string& scopes, const std::string& secret = "") const {
    std::string form = "grant_type=client_credentials&client_id=" + shop->client_id() +
                       "&client_secret=" + (secret.empty() ? shop->client_secret() : secret) +
                       "&scope=" + httplib::detail::encode_query_param(scopes);
    return client->post("/admin-api/access_token", {}, form, "application/x-www-form-urlencoded");
  }
  static httplib::Headers bearer(const std::string& t) { return {{"Authorization", "Bearer " + t}}; }

  std::unique_ptr<FakeShop> shop;
  std::unique_ptr<ShopClient> client;
};

// Follows a client that learns from the refusal which scope to drop, asks again without it, and
// then works with the smaller token.
TEST_F(AdminShop, RefusesOneScopePerAnswerThenGrantsTheRest) {
  shop->configure([](ShopConfig& c) {
    c.granted_scopes.erase("tavo_write");
    c.token_lifetime = 1800;
  });
  Answer refused = token(kAllScopes);
  ASSERT_EQ(refused.status, 400);
  json err = refused.parsed();
  EXPECT_EQ(err["error"], "invalid_scope");
  // The refused scope is named in backticks inside the hint, which is how a client can find out
  // what to leave out.
  EXPECT_NE(err["hint"].get<std::string>().find("`tavo_write`"), std::string::npos);

  Answer granted =
      token("product_read product_write category_read category_write customer_read customer_write tavo_read");
  ASSERT_EQ(granted.status, 200) << granted.body;
  json t = granted.parsed();
  // The lifetime set through configure above is what the token answer announces.
  EXPECT_EQ(t["expires_in"], 1800);
  std::string access = t["access_token"];

  EXPECT_EQ(client->get("/admin-api/products?limit=1", bearer(access)).parsed()["items"].size(), 1u);
  json groups = client->get("/admin-api/tavo/customers?groups=1", bearer(access)).parsed();
  // Answers that are not pages are wrapped in "data", while the paged answer further down keeps
  // "items" at the top level. Both shapes are pinned here.
  EXPECT_EQ(groups["data"]["groups"].size(), 5u);
  json fields = client->get("/admin-api/tavo/products?ids=89&fields=isbn", bearer(access)).parsed();
  EXPECT_EQ(fields["extra"]["items"][0]["values"]["isbn"], "978-2-07-036822-8");
  json page = client->get("/admin-api/tavo/products?afterId=0&limit=3", bearer(access)).parsed();
  EXPECT_EQ(page["items"].size(), 3u);
  EXPECT_FALSE(page.contains("data"));
  // This entry spells the parameter afterId. The webservice spelling after_id is refused instead
  // of being ignored, which would silently return the first page again.
  EXPECT_EQ(client->get("/admin-api/tavo/products?after_id=0&limit=3", bearer(access)).status, 400);
  // The token is valid but was granted without tavo_write, hence 403 and not 401.
  EXPECT_EQ(
      client->post("/admin-api/tavo/bulk", bearer(access), R"({"entity":"product","rows":[]})", "application/json")
          .status,
      403);
}

// Goes through the ways a token request can fail: two further styles of scope refusal, a wrong
// secret, and plain HTTP where HTTPS is demanded.
TEST_F(AdminShop, RefusalStylesAndCredentialErrors) {
  shop->configure([](ShopConfig& c) {
    c.granted_scopes.erase("product_read");
    c.scope_refusal = ScopeRefusal::AccessDenied;
  });
  json denied = token(kAllScopes).parsed();
  EXPECT_EQ(denied["error"], "access_denied");
  EXPECT_NE(denied["hint"].get<std::string>().find("scope `product_read`"), std::string::npos);
  // Settings add up between calls to configure: product_read is still withdrawn from above, and
  // only the style of the refusal changes.
  shop->configure([](ShopConfig& c) { c.scope_refusal = ScopeRefusal::InvalidScopeNoHint; });
  json bare = token(kAllScopes).parsed();
  EXPECT_EQ(bare["error"], "invalid_scope");
  EXPECT_FALSE(bare.contains("hint"));

  Answer bad_secret = token("tavo_read", "not-the-secret");
  EXPECT_EQ(bad_secret.status, 401);
  EXPECT_EQ(bad_secret.parsed()["error"], "invalid_client");
  shop->configure([](ShopConfig& c) { c.admin_api_requires_https = true; });
  Answer plain = token("tavo_read");
  // Only the failure and its message are pinned; the exact status is left open.
  EXPECT_NE(plain.status, 200);
  EXPECT_NE(plain.body.find("Use HTTPS protocol"), std::string::npos);
}

// Separates the refusals of the module endpoints: 401 for a missing, unknown or expired token, 403
// for a valid token without the scope, 404 once the module is gone.
TEST_F(AdminShop, BearerScopesAndModuleAnswers) {
  EXPECT_EQ(client->get("/admin-api/tavo/meta").status, 401);
  EXPECT_EQ(client->get("/admin-api/tavo/meta", bearer("forged")).status, 401);
  std::string reader = token("tavo_read").parsed()["access_token"];
  EXPECT_EQ(client->get("/admin-api/products?limit=1", bearer(reader)).status, 403);
  json meta = client->get("/admin-api/tavo/meta", bearer(reader)).parsed();
  EXPECT_EQ(meta["psVersion"], "9.0.0");
  EXPECT_EQ(meta["apiVersion"], 1);
  EXPECT_TRUE(client->get("/admin-api/tavo/accounting?from=2025-01-01&to=2025-01-31", bearer(reader))
                  .parsed()["data"]
                  .contains("invoices"));
  EXPECT_EQ(client->get("/admin-api/tavo/order?id=1", bearer(reader)).parsed()["data"]["order"]["id"], 1);
  // The path has a hyphen here, where the webservice resource is tavo_order_lines.
  EXPECT_EQ(client->get("/admin-api/tavo/order-lines?ids=1", bearer(reader)).parsed()["items"].size(), 2u);

  std::string writer = token("tavo_read tavo_write").parsed()["access_token"];
  // The body lacks "entity", so the whole request fails with 400 and a textual "detail", not with
  // a result per row.
  Answer bad = client->post("/admin-api/tavo/bulk", bearer(writer), R"({"rows":[]})", "application/json");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.parsed()["detail"].is_string());
  json ok =
      client
          ->post("/admin-api/tavo/bulk", bearer(writer),
                 R"({"entity":"customer","rows":[{"id":2,"set":{"newsletter":false},"expect":{"newsletter":true}}]})",
                 "application/json")
          .parsed();
  // The row passes only because its "expect" agrees with the stored newsletter flag of customer 2;
  // a differing value would give "conflict".
  EXPECT_EQ(ok["results"][0]["status"], "ok");
  // Imported products bring their images by address, each address once.
  json made = client
                  ->post("/admin-api/tavo/bulk", bearer(writer),
                         R"({"entity":"product","rows":[{"id":0,"set":{"create":{"clientKey":"i9-2","name":"Set",)"
                         R"("images":["https://exemple.fr/a.jpg","https://exemple.fr/a.jpg"]}}}]})",
                         "application/json")
                  .parsed();
  ASSERT_EQ(made["results"][0]["status"], "ok") << made.dump();
  const Id created = made["results"][0]["id"].get<Id>();
  // Looks into the store directly: the same address was sent twice and must have left one image.
  shop->store().with([&](ShopData& d) { EXPECT_EQ(d.products.at(created).images.size(), 1u); });

  shop->configure([](ShopConfig& c) { c.module_installed = false; });
  EXPECT_EQ(client->get("/admin-api/tavo/meta", bearer(reader)).status, 404);

  // With a lifetime of 0 the token is already expired when first used. The module is still
  // switched off from the step above, so getting 401 and not 404 also shows that the token is
  // checked before the module.
  shop->configure([](ShopConfig& c) { c.token_lifetime = 0; });
  std::string expired = token("tavo_read").parsed()["access_token"];
  EXPECT_EQ(client->get("/admin-api/tavo/changes?cursor=0&limit=5", bearer(expired)).status, 401);
}

}  // namespace
}  // namespace tavo_fakeshop::testing
