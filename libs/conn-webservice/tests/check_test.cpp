// The connection test against the fake shop in the set-ups users meet.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "shop_fixture.hpp"
#include "tavo_base/json.hpp"

namespace tavo_conn_webservice {
namespace {

namespace tc = tavo_connector;
using tc::StepStatus;
using testing::connect;
using testing::start_shop;
using testing::target;
using testing::targets;

// Holds the four parts of a step that the tests compare. The step's remaining number is left out,
// so whole reports can be matched with a plain equality.
struct Seen {
  std::string id;
  std::string label;
  StepStatus status;
  std::optional<std::string> detail;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this function by argument lookup and uses it to print a step when a comparison
// fails, instead of dumping raw bytes.
void PrintTo(const Seen& s, std::ostream* out) {
  *out << s.id << " | " << s.label << " | " << static_cast<int>(s.status) << " | " << s.detail.value_or("(null)");
}

// Keeps the report's order, which the tests rely on when they index: 0 https, 1 auth, 2 version, 3
// permissions, 4 module.
std::vector<Seen> seen(const tc::ConnectionReport& report) {
  std::vector<Seen> out;
  for (const auto& step : report.steps) out.push_back({step.id, step.label, step.status, step.detail});
  return out;
}

const Seen kPlainHttp{"https", "HTTPS", StepStatus::Warning, "HTTP en clair : la clé API circule sans chiffrement"};
const Seen kAuthOk{"auth", "Webservice · clé API acceptée", StepStatus::Ok, std::nullopt};
const Seen kPermissionsOk{"permissions", "Permissions de la clé", StepStatus::Ok, std::nullopt};

// Counts the fake shop's products at the time of the call, so the expected text follows the sample
// data instead of repeating a number.
std::string products_of(tavo_fakeshop::FakeShop& shop) {
  return std::to_string(shop.store().with([](const tavo_fakeshop::ShopData& d) { return d.products.size(); }));
}

// Expected module step for a working shop. The version is a parameter because the detail repeats
// what the shop reports.
Seen module_ok(tavo_fakeshop::FakeShop& shop, const std::string& version) {
  return {"module", "Module tavoro", StepStatus::Ok,
          "tavoro 0.21.0 · PrestaShop " + version + " · " + products_of(shop) + " produits"};
}

TEST(WebserviceCheck, PlainHttpShopWithEverythingInPlace) {
  auto shop = start_shop("1.7.8.11");
  auto report = connect(*shop)->check();
  // The whole list is compared, so an extra, missing or reordered step fails as surely as a wrong
  // text.
  EXPECT_EQ(seen(report), (std::vector<Seen>{kPlainHttp,
                                             kAuthOk,
                                             {"version", "Version", StepStatus::Ok, "PrestaShop 1.7.8.11"},
                                             kPermissionsOk,
                                             module_ok(*shop, "1.7.8.11")}));
  // The index and the metadata: nothing else is asked.
  EXPECT_EQ(targets(*shop), (std::vector<std::string>{"/api/", "/api/tavo_meta?output_format=JSON"}));
  // Fixes the written form as well: the order of the keys, and the status as a lower-case word
  // instead of a number.
  const std::string json = tavo_base::json::write(report);
  EXPECT_TRUE(json.starts_with(R"({"steps":[{"id":"https","label":"HTTPS","status":"warning","detail":"HTTP en clair)"))
      << json;
}

TEST(WebserviceCheck, SecureShopAndASchemeInCapitals) {
  tavo_fakeshop::Options options;
  options.https = true;
  auto shop = start_shop(std::move(options));
  auto report = connect(*shop, true)->check();
  ASSERT_EQ(report.steps.size(), 5u);
  EXPECT_EQ(seen(report)[0], (Seen{"https", "HTTPS", StepStatus::Ok, std::nullopt}));
  EXPECT_EQ(report.steps[1].status, StepStatus::Ok);

  std::string shouted = shop->url();
  // The first five characters are the scheme, so nothing but its case changes. The expected first
  // step is then the plain-HTTP warning, which shows that the check compares the scheme's letters
  // as written.
  shouted.replace(0, 5, "HTTPS");
  auto connector = WebserviceConnector::create({shouted, shop->webservice_key(), true});
  ASSERT_TRUE(connector.has_value());
  auto second = (*connector)->check();
  EXPECT_EQ(seen(second)[0], kPlainHttp);
}

TEST(WebserviceCheck, OneSixShopWhoseIndexListsNoModuleResource) {
  auto shop = start_shop("1.6.1.24");
  auto connector = connect(*shop);
  auto report = connector->check();
  // The index of such a shop lists no module resource, so they are all reported as missing, yet
  // the module step succeeds: it asks the module through the front controller instead of trusting
  // that list.
  EXPECT_EQ(seen(report),
            (std::vector<Seen>{kPlainHttp,
                               kAuthOk,
                               {"version", "Version", StepStatus::Ok, "PrestaShop 1.6.1.24 (via le module)"},
                               {"permissions", "Permissions de la clé", StepStatus::Warning,
                                "manquantes : tavo_meta : get, tavo_products : get, tavo_changes : get, "
                                "tavo_bulk : post, tavo_categories : get"},
                               module_ok(*shop, "1.6.1.24")}));
  // The query of tavo_meta joins the front controller's own parameters with an ampersand.
  EXPECT_EQ(target(shop->request_log().back()),
            "/index.php?fc=module&module=tavoro&controller=api&resource=tavo_meta&output_format=JSON");
  // The test settled the route: the next module request reads no index.
  ASSERT_TRUE(connector->products_page(0, 500).has_value());
  const auto all = targets(*shop);
  // The single index read is the one made by check(). If the check had not settled the road, the
  // products request would have needed a second.
  EXPECT_EQ(std::count(all.begin(), all.end(), "/api/"), 1);
  EXPECT_EQ(all.back(),
            "/index.php?fc=module&module=tavoro&controller=api&resource=tavo_products&after_id=0&limit=500");
}

TEST(WebserviceCheck, MissingModuleOnlyWarns) {
  // The same text is expected on both roads, although the absence is discovered in different ways.
  const Seen missing{"module", "Module tavoro", StepStatus::Warning, "Module tavoro requis (installé : aucun)"};
  for (const char* version : {"1.6.1.24", "8.1.2"}) {
    SCOPED_TRACE(version);
    auto shop = start_shop(version);
    shop->configure([](auto& c) { c.module_installed = false; });
    auto report = connect(*shop)->check();
    ASSERT_EQ(report.steps.size(), 5u);
    EXPECT_EQ(seen(report)[4], missing);
    // A missing module must not spill over into the version step, which judges the shop alone.
    EXPECT_NE(report.steps[2].status, StepStatus::Failed);
    // Only the front-controller road has to ask to find out.
    EXPECT_EQ(shop->request_log().size(), std::string(version) == "8.1.2" ? 1u : 2u);
  }
}

TEST(WebserviceCheck, VersionsOutsideTheSupportedRange) {
  {
    auto shop = start_shop("1.5.6.3");
    auto report = connect(*shop)->check();
    ASSERT_EQ(report.steps.size(), 5u);
    // Below 1.6 the version step fails outright, while 9.0.0 further down draws just a warning.
    // The bridge still accepts 1.5, which is why the module can answer at all.
    EXPECT_EQ(seen(report)[2],
              (Seen{"version", "Version", StepStatus::Failed, "PrestaShop 1.5.6.3 non supporté (1.6 minimum)"}));
    // Refused, yet reached through the front controller: the module step runs.
    EXPECT_EQ(seen(report)[4], module_ok(*shop, "1.5.6.3"));
  }
  {
    auto shop = start_shop("9.0.0");
    auto report = connect(*shop)->check();
    // The warning is advice and blocks nothing: permissions and module are still checked and both
    // pass.
    EXPECT_EQ(seen(report), (std::vector<Seen>{kPlainHttp,
                                               kAuthOk,
                                               {"version", "Version", StepStatus::Warning,
                                                "PrestaShop 9.0.0 : préférez la connexion Admin API"},
                                               kPermissionsOk,
                                               module_ok(*shop, "9.0.0")}));
  }
  {
    tavo_fakeshop::Options options;
    options.config.ps_version = "";  // no header at all
    auto shop = start_shop(std::move(options));
    auto report = connect(*shop)->check();
    ASSERT_EQ(report.steps.size(), 5u);
    // An unknown version warns instead of failing, and the module is then reached on the direct
    // road, the choice made when no version is known.
    EXPECT_EQ(seen(report)[2],
              (Seen{"version", "Version", StepStatus::Warning, "version non communiquée par la boutique"}));
    EXPECT_EQ(report.steps[4].status, StepStatus::Ok);
  }
}

TEST(WebserviceCheck, IndexFailuresStopAfterTheKeyStep) {
  struct Case {
    const char* name;
    // Run on a started shop before the connector exists, so the fault is in place for the first
    // request.
    std::function<void(tavo_fakeshop::FakeShop&)> arrange;
    std::string key;
    std::string detail_prefix;
  };
  // Each case breaks the index differently and expects a different kind of error in front of the
  // text. Prefixes are compared because the end of the network and parser messages comes from
  // lower layers.
  const Case cases[] = {
      {"wrong key", [](auto&) {}, "MAUVAISE", "Accès refusé : clé Webservice invalide ou inactive"},
      {"rewriting off", [](auto& s) { s.configure([](auto& c) { c.url_rewriting = false; }); }, "",
       "Données invalides : /api/ introuvable : activer la réécriture d'URL ou régénérer le .htaccess"},
      {"unreachable", [](auto& s) { s.add_fault({.route = "/api/", .drop = true}); }, "", "Boutique injoignable : "},
      {"not XML", [](auto& s) { s.add_fault({.route = "/api/", .status = 200, .body = "<prestashop><api"}); }, "",
       "Erreur de la boutique : index Webservice illisible : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shop = start_shop("1.6.1.24");
    c.arrange(*shop);
    auto connector = connect(*shop, false, c.key);
    auto report = connector->check();
    ASSERT_EQ(report.steps.size(), 5u);
    EXPECT_EQ(report.steps[1].id, "auth");
    // The label of a failed key step lacks the word "acceptée" that the successful one carries.
    EXPECT_EQ(report.steps[1].label, "Webservice · clé API");
    EXPECT_EQ(report.steps[1].status, StepStatus::Failed);
    EXPECT_TRUE(report.steps[1].detail.value_or("").starts_with(c.detail_prefix)) << *report.steps[1].detail;
    for (std::size_t i = 2; i < 5; ++i) {
      // The two empty entries keep the array in line with the step numbers, so ids[2] is
      // "version".
      const char* ids[] = {"", "", "version", "permissions", "module"};
      // A skipped step uses its id as its label and has no detail and a zero last field; comparing
      // the whole Step checks them all.
      EXPECT_EQ(report.steps[i], (tc::Step{ids[i], ids[i], StepStatus::Skipped, std::nullopt, 0}));
    }
    // The failed test decided nothing: the first module request reads the
    // index for itself.
    shop->clear_faults();
    // With the log emptied, its first entry is the first request made after the check, not one of
    // the check's own.
    shop->clear_request_log();
    (void)connector->products_page(0, 10);
    // Had the failed check settled the road, the products request would come first here. The
    // result of that request is ignored since the wrong key is refused again.
    EXPECT_EQ(targets(*shop).front(), "/api/");
  }
}

TEST(WebserviceCheck, PermissionsAndModuleAccess) {
  {
    auto shop = start_shop("8.1.2");
    // One method is taken from one resource, and the detail must name exactly that pair and
    // nothing else.
    shop->configure([](auto& c) { c.permissions["specific_prices"].erase("delete"); });
    auto report = connect(*shop)->check();
    ASSERT_EQ(report.steps.size(), 5u);
    EXPECT_EQ(seen(report)[3], (Seen{"permissions", "Permissions de la clé", StepStatus::Warning,
                                     "manquantes : specific_prices : delete"}));
  }
  {
    auto shop = start_shop("8.1.2");
    // The resource is listed but without "get", which is a different finding from a resource that
    // is not listed at all: the module is installed and the key is what falls short.
    shop->configure([](auto& c) { c.permissions["tavo_meta"] = {"head"}; });
    auto report = connect(*shop)->check();
    ASSERT_EQ(report.steps.size(), 5u);
    EXPECT_EQ(seen(report)[4], (Seen{"module", "Module tavoro", StepStatus::Warning,
                                     "Accès refusé : module installé, mais la clé n'a pas GET sur tavo_meta"}));
    // On the direct road the index already shows that the read would be refused, so tavo_meta is
    // not requested.
    EXPECT_EQ(shop->request_log().size(), 1u);
  }
  {
    auto shop = start_shop("8.1.2");
    shop->configure([](auto& c) { c.api_version = 2; });
    auto report = connect(*shop)->check();
    ASSERT_EQ(report.steps.size(), 5u);
    // An installed module with another api version is a failure, not a warning like a missing one,
    // and the text gives both its release and its api number.
    EXPECT_EQ(seen(report)[4], (Seen{"module", "Module tavoro", StepStatus::Failed,
                                     "Module api v1 requis (installé : 0.21.0 (api v2))"}));
  }
  {
    // On the front controller only a Server failure means "no module": a
    // refused key still says so.
    auto shop = start_shop("1.6.1.24");
    // The index still answers; only the metadata request is refused, so the auth step passes and
    // the error text comes from the module request.
    shop->add_fault({.route = "tavo_meta", .status = 401});
    auto report = connect(*shop)->check();
    ASSERT_EQ(report.steps.size(), 5u);
    EXPECT_EQ(seen(report)[4], (Seen{"module", "Module tavoro", StepStatus::Warning,
                                     "Accès refusé : permission GET sur tavo_meta manquante pour cette clé"}));
  }
}

}  // namespace
}  // namespace tavo_conn_webservice
