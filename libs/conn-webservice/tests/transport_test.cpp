// The transport over real loopback HTTP(S): the index, the route decision,
// module_get's outcomes and the client's policy.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "shop_fixture.hpp"

namespace tavo_conn_webservice {
namespace {

using tavo_core::AppError;
using testing::connect;
using testing::start_shop;
using testing::target;
using testing::targets;

// The parameters of products_page(0, 500) on each road: after "&" on the bridge, whose URL already
// has a query, and after "?" on the direct one.
constexpr const char* kBridgeProducts =
    "/index.php?fc=module&module=tavoro&controller=api&resource=tavo_products&after_id=0&limit=500";
constexpr const char* kDirectProducts = "/api/tavo_products?after_id=0&limit=500";

TEST(WebserviceRouting, ModuleResourcesFollowTheShopVersion) {
  struct Case {
    const char* version;
    const char* products_target;
  };
  // Versions 1.5 and 1.6 take the bridge; 1.7 and later go direct, so the leading "1." alone must
  // not decide.
  for (const Case& c :
       {Case{"1.6.1.24", kBridgeProducts}, Case{"1.5.6.3", kBridgeProducts}, Case{"1.7.8.11", kDirectProducts},
        Case{"8.1.2", kDirectProducts}, Case{"9.0.0", kDirectProducts}}) {
    SCOPED_TRACE(c.version);
    auto shop = start_shop(c.version);
    auto connector = connect(*shop);
    auto page = connector->products_page(0, 500);
    ASSERT_TRUE(page.has_value()) << page.error().display();
    EXPECT_FALSE(page->items.empty());
    // The whole log is compared: exactly one index read comes first, then one products request,
    // with no attempt on the other road.
    EXPECT_EQ(targets(*shop), (std::vector<std::string>{"/api/", c.products_target}));
  }
}

TEST(WebserviceRouting, SendsTheKeyAsBasicUserWithEmptyPassword) {
  auto shop = start_shop("8.1.2");
  // A fixed key replaces the shop's own so that the expected header can be written out. The shop
  // may refuse it; the result is ignored because only the logged request counts.
  auto connector = WebserviceConnector::create({shop->url(), "ABC", false});
  ASSERT_TRUE(connector.has_value());
  (void)(*connector)->index();
  ASSERT_EQ(shop->request_log().size(), 1u);
  // The colon stays although the password is empty: "ABC" encodes to QUJD and ":" alone to Og==.
  EXPECT_EQ(testing::header(shop->request_log()[0], "Authorization"), "Basic QUJDOg==");  // "ABC:"
  // The helper returns "" for an absent header as well, so this holds whether User-Agent is left
  // out or sent empty.
  EXPECT_EQ(testing::header(shop->request_log()[0], "User-Agent"), "");
}

TEST(WebserviceRouting, VersionsThatDoNotNameOneSixOrOneFiveGoDirect) {
  // A too short version, no header at all, and a header with a byte outside
  // visible ASCII (which the index therefore does not report) leave the shop
  // on the direct road.
  for (const char* version : {"1.", "", "1.6.1\xc3\xa9"}) {
    SCOPED_TRACE(version);
    tavo_fakeshop::Options options;
    options.config.ps_version = version;
    // The default route would follow the version. Set to Both, the road is left to the connector,
    // and the last target below shows its choice.
    options.config.route = tavo_fakeshop::ModuleRoute::Both;
    auto shop = start_shop(std::move(options));
    auto connector = connect(*shop);
    auto index = connector->index();
    ASSERT_TRUE(index.has_value());
    // "1." is reported as it came even though it is too short to choose the bridge. The empty and
    // the non-ASCII versions are both reported as none.
    EXPECT_EQ(index->version, std::string(version) == "1." ? std::optional<std::string>("1.") : std::nullopt);
    EXPECT_FALSE(connector->uses_bridge());
    ASSERT_TRUE(connector->products_page(0, 500).has_value());
    EXPECT_EQ(target(shop->request_log().back()), kDirectProducts);
  }
}

TEST(WebserviceRouting, TheShopDoesSendANonAsciiVersionHeader) {
  // Guards the case above: the header must arrive for the test to mean
  // anything.
  auto shop = start_shop("1.6.1\xc3\xa9");
  // A plain client is used because the connector's index would drop this header, which would hide
  // whether the shop had sent it.
  auto client = tavo_connector::HttpClient::create();
  ASSERT_TRUE(client.has_value());
  auto request = tavo_connector::HttpRequest::get(shop->url() + "/api/");
  request.auth = tavo_connector::BasicAuth{shop->webservice_key(), ""};
  auto answer = client->send(request);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->headers.first("psws-version"), "1.6.1\xc3\xa9");
}

TEST(WebserviceRouting, ConcurrentFirstRequestsShareOneIndexRead) {
  auto shop = start_shop("1.6.1.24");
  // A slow index keeps every first caller waiting on the same decision.
  shop->add_fault({.route = "/api/", .times = 1, .delay_ms = 200});
  // The connector has sent nothing yet, so all ten threads start without a route decision.
  auto connector = connect(*shop);
  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&] {
      // Threads only count successes in an atomic; the checks are made on the test's own thread
      // after the joins.
      if (connector->products_page(0, 500).has_value()) ++succeeded;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(succeeded.load(), 10);
  // Taken after every join, so the log is complete. The entries are counted rather than compared
  // in order, since the threads' requests may arrive in any order.
  const auto all = targets(*shop);
  EXPECT_EQ(std::count(all.begin(), all.end(), "/api/"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), kBridgeProducts), 10);
}

TEST(WebserviceRouting, AFailedIndexDecidesTheDirectRoadForGood) {
  auto shop = start_shop("1.6.1.24");
  // The two drops are used up by the index read and the first products request, so the route must
  // match both paths. From the second products request on, the shop answers normally.
  shop->add_fault({.route = "/", .times = 2, .drop = true});
  auto connector = connect(*shop);
  auto first = connector->products_page(0, 500);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().kind(), AppError::Kind::Network);
  // The shop is back, but the decision stays: a 1.6 shop refuses the module
  // on /api/, and the index is not asked again.
  auto second = connector->products_page(0, 500);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), AppError::server("HTTP 400 sur /api/tavo_products"));
  // Both products requests went direct although the shop is a 1.6, and "/api/" appears once: the
  // failed read was not repeated.
  EXPECT_EQ(targets(*shop), (std::vector<std::string>{"/api/", kDirectProducts, kDirectProducts}));
}

TEST(WebserviceRouting, ModuleUrlAppendsTheQueryOnTheBridge) {
  tavo_fakeshop::Options options;
  options.config.ps_version = "1.6.1.24";
  options.path_prefix = "/boutique";
  auto shop = start_shop(std::move(options));
  // The extra slashes must be trimmed: the expected URLs below are built from the shop's URL
  // without them. That URL already includes the /boutique prefix.
  auto connector = WebserviceConnector::create({shop->url() + "//", shop->webservice_key(), false});
  ASSERT_TRUE(connector.has_value());
  const std::string base = shop->url() + "/index.php?fc=module&module=tavoro&controller=api&resource=";
  // Creating a connector sends nothing, so this first call has to read the index itself before it
  // can choose the bridge form.
  EXPECT_EQ((*connector)->module_url("tavo_promos"), base + "tavo_promos");
  // A "?" with nothing after it is dropped, leaving no dangling "&".
  EXPECT_EQ((*connector)->module_url("tavo_promos?"), base + "tavo_promos");
  // The "?" becomes "&" because the bridge URL already has a query; the rest is copied as it
  // stands.
  EXPECT_EQ((*connector)->module_url("tavo_products?ids=1,2&fields=a"), base + "tavo_products&ids=1,2&fields=a");

  auto meta = (*connector)->meta();
  ASSERT_TRUE(meta.has_value()) << meta.error().display();
  EXPECT_EQ(meta->module_version, "0.21.0");
  EXPECT_EQ(target(shop->request_log().back()),
            "/boutique/index.php?fc=module&module=tavoro&controller=api&resource=tavo_meta&output_format=JSON");
}

TEST(WebserviceIndex, ReadsVersionAndPermissionsOfACarelessIndex) {
  auto shop = start_shop("8.1.2");
  // XML itself does not define &nbsp;, &laquo; or &eacute;, and the bare "&" is not well formed,
  // so a strict parser would refuse this index.
  shop->store().with([](tavo_fakeshop::ShopData& d) { d.shop_name = "Dupont & Fils&nbsp;&laquo;Caf&eacute;&raquo;"; });
  auto connector = connect(*shop);
  auto index = connector->index();
  ASSERT_TRUE(index.has_value()) << index.error().display();
  EXPECT_EQ(index->version, "8.1.2");
  EXPECT_EQ(index->permissions.at("tavo_bulk"), (std::vector<std::string>{"post"}));
  // The lists are compared as vectors, so the order of the methods counts as well as their
  // presence.
  EXPECT_EQ(index->permissions.at("tavo_meta"), (std::vector<std::string>{"get", "head"}));
  EXPECT_EQ(index->permissions.at("products"), (std::vector<std::string>{"get", "put", "post", "delete", "head"}));
}

TEST(WebserviceIndex, StatusesBecomeTheirErrors) {
  struct Case {
    const char* name;
    std::function<void(tavo_fakeshop::FakeShop&)> arrange;
    AppError expected;
    std::string key = "";  // empty: the shop's own
  };
  const Case cases[] = {
      {"key refused", [](auto&) {}, AppError::auth("clé Webservice invalide ou inactive"), "MAUVAISE"},
      {"rewriting off", [](auto& s) { s.configure([](auto& c) { c.url_rewriting = false; }); },
       AppError::validation("/api/ introuvable : activer la réécriture d'URL ou régénérer le .htaccess")},
      {"webservice off", [](auto& s) { s.configure([](auto& c) { c.webservice_enabled = false; }); },
       AppError::validation("le Webservice est désactivé sur la boutique")},
      {"server error", [](auto& s) { s.add_fault({.route = "/api/", .status = 500}); },
       AppError::server("HTTP 500 sur /api/")},
      {"redirect",
       [](auto& s) {
         // The Location points back to the same shop, so following it would leave a second entry
         // in the log and fail the check on targets.
         s.add_fault({.route = "/api/", .status = 302, .body = "", .headers = {{"Location", s.url() + "/login"}}});
       },
       AppError::server("HTTP 302 sur /api/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shop = start_shop("8.1.2");
    // The shop is arranged before the connector exists, so the very first index read already meets
    // the condition.
    c.arrange(*shop);
    // Only the first case carries a key of its own; for the others the empty string makes the
    // helper use the shop's.
    auto connector = connect(*shop, false, c.key);
    auto index = connector->index();
    ASSERT_FALSE(index.has_value());
    EXPECT_EQ(index.error(), c.expected);
    // A redirect is an answer, never followed.
    EXPECT_EQ(targets(*shop), (std::vector<std::string>{"/api/"}));
  }
}

TEST(WebserviceIndex, ABodyThatBreaksOffIsANetworkFailure) {
  auto shop = start_shop("8.1.2");
  // The connection closes after 40 bytes of the body. For the index this is a network failure; the
  // same break in a module answer, tested below, counts as an unreadable answer instead.
  shop->add_fault({.route = "/api/", .stall_after = 40, .close_after_stall = true});
  auto index = connect(*shop)->index();
  ASSERT_FALSE(index.has_value());
  EXPECT_EQ(index.error().kind(), AppError::Kind::Network);
}

TEST(WebserviceModuleGet, FailuresNameTheResourceNeverTheQuery) {
  const std::vector<std::uint64_t> ids = {1, 2};
  {
    tavo_fakeshop::Options options;
    options.config.ps_version = "8.1.2";
    auto shop = start_shop(std::move(options));
    // Only this resource loses its permission; the key itself remains valid, so the error names
    // the permission and not the key.
    shop->configure([](auto& c) { c.permissions.erase("tavo_products"); });
    auto page = connect(*shop)->products_by_ids(ids);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), AppError::auth("permission GET sur tavo_products manquante pour cette clé"));
  }
  {
    auto shop = start_shop("1.6.1.24");
    // The request goes over the bridge, yet the error still names /api/tavo_products, and the
    // "panne" in the body is not passed on.
    shop->add_fault({.route = "tavo_products", .status = 500, .body = R"({"message":"panne"})"});
    auto page = connect(*shop)->products_by_ids(ids);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), AppError::server("HTTP 500 sur /api/tavo_products"));
    EXPECT_EQ(target(shop->request_log().back()),
              "/index.php?fc=module&module=tavoro&controller=api&resource=tavo_products&ids=1,2");
  }
  {
    auto shop = start_shop("8.1.2");
    // The status is 200, so only decoding can reveal that this page is not the module's answer.
    shop->add_fault(
        {.route = "tavo_products", .status = 200, .body = "<html>maintenance</html>", .content_type = "text/html"});
    auto page = connect(*shop)->products_by_ids(ids);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().kind(), AppError::Kind::Server);
    EXPECT_TRUE(page.error().text().starts_with("tavo_products illisible : ")) << page.error().text();
  }
  {
    auto shop = start_shop("8.1.2");
    // Ten bytes arrive and then the connection closes. The cut text is handed to the decoder, so
    // the kind is Server and not Network.
    shop->add_fault({.route = "tavo_products", .stall_after = 10, .close_after_stall = true});
    auto page = connect(*shop)->products_by_ids(ids);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().kind(), AppError::Kind::Server);
    EXPECT_TRUE(page.error().text().starts_with("tavo_products illisible : ")) << page.error().text();
  }
  {
    auto shop = start_shop("8.1.2");
    // Here no answer arrives at all, which is what separates a network failure from the cut body
    // above.
    shop->add_fault({.route = "tavo_products", .drop = true});
    auto page = connect(*shop)->products_by_ids(ids);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().kind(), AppError::Kind::Network);
  }
}

TEST(WebserviceTransport, UnusableOrUnreachableUrlsAreNetworkFailures) {
  for (const char* url : {"file:///etc/passwd", "gopher://127.0.0.1:1", "http://127.0.0.1:1"}) {
    SCOPED_TRACE(url);
    // Creation accepts all three URLs; the failure appears only when the first request is made.
    auto connector = WebserviceConnector::create({url, "KEY", false});
    ASSERT_TRUE(connector.has_value());
    auto index = (*connector)->index();
    ASSERT_FALSE(index.has_value());
    EXPECT_EQ(index.error().kind(), AppError::Kind::Network);
    auto meta = (*connector)->meta();
    ASSERT_FALSE(meta.has_value());
    EXPECT_EQ(meta.error().kind(), AppError::Kind::Network);
    // With no index read there is no version to go by, so the connector stays on the direct road.
    EXPECT_FALSE((*connector)->uses_bridge());
  }
}

TEST(WebserviceTransport, ASlowShopRunsIntoTheTotalDeadline) {
  auto shop = start_shop("8.1.2");
  shop->add_fault({.route = "tavo_categories", .delay_ms = 3000});
  // The second argument is the deadline: 300 ms against an answer delayed by 3000 ms.
  auto connector =
      WebserviceConnector::create({shop->url(), shop->webservice_key(), false}, std::chrono::milliseconds(300));
  ASSERT_TRUE(connector.has_value());
  const auto started = std::chrono::steady_clock::now();
  auto categories = (*connector)->categories();
  ASSERT_FALSE(categories.has_value());
  EXPECT_EQ(categories.error().kind(), AppError::Kind::Network);
  // The bound lies under the 3000 ms delay, so a client that waited for the answer would fail, and
  // well over the 300 ms deadline, which leaves room for the index read and a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
  // The connector stays usable.
  shop->clear_faults();
  EXPECT_TRUE((*connector)->categories().has_value());
}

TEST(WebserviceTransport, SelfSignedCertificatesNeedTheDevelopmentFlag) {
  tavo_fakeshop::Options options;
  options.https = true;
  auto shop = start_shop(std::move(options));
  ASSERT_TRUE(shop->url().starts_with("https://"));

  auto strict = connect(*shop, false)->index();
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().kind(), AppError::Kind::Network);
  // The certificate is refused before any HTTP request is sent, so neither a request nor the key
  // in its header reached the shop.
  EXPECT_TRUE(shop->request_log().empty());

  // Same shop and same certificate: only the flag differs from the refused attempt above.
  auto lenient = connect(*shop, true);
  auto index = lenient->index();
  ASSERT_TRUE(index.has_value()) << index.error().display();
  EXPECT_EQ(index->version, "8.1.2");
  EXPECT_TRUE(lenient->products_page(0, 10).has_value());
}

}  // namespace
}  // namespace tavo_conn_webservice
