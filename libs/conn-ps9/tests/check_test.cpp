// The connection test against the fake shop over HTTPS (its self-signed
// certificate accepted only by a development profile).

#include "ps9_test_support.hpp"

namespace tavo_conn_ps9::testing {
namespace {

using tavo_connector::ConnectionReport;
using tavo_connector::Step;
using tavo_connector::StepStatus;

// The part of a Step that can be compared exactly. The duration is left out because it varies from
// run to run.
struct Row {
  std::string id;
  std::string label;
  StepStatus status;
  std::optional<std::string> detail;
};

std::vector<Row> rows(const ConnectionReport& report) {
  std::vector<Row> out;
  for (const Step& s : report.steps) out.push_back({s.id, s.label, s.status, s.detail});
  return out;
}

// The size check leaves this function at once, which keeps the indexing of both vectors in range.
// The trace adds the id of the expected step to a failure message.
void expect_rows(const ConnectionReport& report, const std::vector<Row>& expected) {
  auto got = rows(report);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(got[i].id, expected[i].id);
    EXPECT_EQ(got[i].label, expected[i].label);
    EXPECT_EQ(got[i].status, expected[i].status);
    EXPECT_EQ(got[i].detail, expected[i].detail);
  }
}

class CheckTest : public Ps9ShopTest {
 protected:
  void SetUp() override { start_shop(true); }

  // The product count is read from the shop's own data, so a change in the sample data does not
  // break the tests. The versions are fixed text and have to match what the fake shop reports.
  std::string module_detail() {
    std::uint64_t products = 0;
    shop().store().with([&](tavo_fakeshop::ShopData& d) { products = d.products.size(); });
    return "tavoro 0.21.0 \u00b7 PrestaShop 8.1.2 \u00b7 " + std::to_string(products) + " produits";
  }
};

// A skipped step shows its bare id as label and has no detail, unlike the same step once it has
// run.
const Row kSkippedApi{"api", "api", StepStatus::Skipped, std::nullopt};
const Row kSkippedModule{"module", "module", StepStatus::Skipped, std::nullopt};
const Row kSkippedScopes{"scopes", "scopes", StepStatus::Skipped, std::nullopt};

// Fixes the order of the five steps, which the other tests rely on when they index steps by
// number. The 3600 s shown is a full lifetime, while bearer would keep such a token for 3540 s.
TEST_F(CheckTest, HealthyShopPassesEveryStep) {
  auto report = connect()->check();
  expect_rows(report, {{"https", "HTTPS", StepStatus::Ok, std::nullopt},
                       {"oauth", "OAuth2 \u00b7 jeton Bearer obtenu", StepStatus::Ok, "expire dans 3600 s"},
                       {"api", "Admin API \u00b7 lecture des produits", StepStatus::Ok, std::nullopt},
                       {"module", "Module tavoro", StepStatus::Ok, module_detail()},
                       {"scopes", "Scopes", StepStatus::Ok, std::nullopt}});
  // This step ran, yet its duration must be exactly 0, as for a skipped one.
  EXPECT_EQ(report.steps[4].duration_ms, 0u);
}

TEST_F(CheckTest, UrlWithoutHttpsFailsFirstAndSendsNothing) {
  // The second URL is the shop's own with its first five characters put in upper case. The check
  // must refuse it although starts_with_https in token.cpp would accept it. It is also the one
  // that leads to this shop, so the empty request log at the end matters most for it.
  for (std::string url : {std::string("http://127.0.0.1:1"), "HTTPS" + shop().url().substr(5), std::string("")}) {
    auto p = profile();
    p.url = url;
    auto report = connect(p)->check();
    expect_rows(report, {{"https", "HTTPS", StepStatus::Failed,
                          "Données invalides : l'URL doit commencer par https:// (exigé par l'Admin API)"},
                         {"oauth", "oauth", StepStatus::Skipped, std::nullopt},
                         kSkippedApi,
                         kSkippedModule,
                         kSkippedScopes});
    for (const Step& s : report.steps) {
      if (s.status == StepStatus::Skipped) {
        EXPECT_EQ(s.duration_ms, 0u);
      }
    }
  }
  EXPECT_TRUE(shop().request_log().empty());
}

// Only the start of the detail is compared, since the rest depends on the TLS library. With the
// certificate refused, no token request may go out, so the client secret is not sent either.
TEST_F(CheckTest, SelfSignedCertificateFailsUnlessDevelopment) {
  auto report = connect(profile(false))->check();
  ASSERT_EQ(report.steps.size(), 5u);
  EXPECT_EQ(report.steps[0].status, StepStatus::Failed);
  ASSERT_TRUE(report.steps[0].detail);
  EXPECT_EQ(report.steps[0].detail->rfind("Boutique injoignable : ", 0), 0u) << *report.steps[0].detail;
  EXPECT_EQ(report.steps[1].status, StepStatus::Skipped);
  EXPECT_TRUE(token_requests().empty());

  auto development = connect(profile(true))->check();
  EXPECT_EQ(development.steps[0].status, StepStatus::Ok);
  EXPECT_EQ(development.steps[1].status, StepStatus::Ok);
}

// Any HTTP status proves that the TLS connection worked, so a 500 on the root leaves the https
// step Ok and the check goes on to ask for a token.
TEST_F(CheckTest, RootAnsweringAnErrorStillProvesHttps) {
  fault({.route = "/", .times = 1, .status = 500, .body = "oops"});
  auto report = connect()->check();
  ASSERT_EQ(report.steps.size(), 5u);
  EXPECT_EQ(report.steps[0].status, StepStatus::Ok);
  EXPECT_EQ(report.steps[1].status, StepStatus::Ok);
}

// The secret is first used in the second step, so https still passes. The label is the plain
// "OAuth2" here, because the longer one says that a token was obtained.
TEST_F(CheckTest, RefusedSecretStopsAfterOAuth) {
  auto p = profile();
  p.client_secret = "faux";
  auto report = connect(p)->check();
  expect_rows(report, {{"https", "HTTPS", StepStatus::Ok, std::nullopt},
                       {"oauth", "OAuth2", StepStatus::Failed,
                        "Accès refusé : Client ID ou secret refusés (invalid_client) : recopiez-les depuis "
                        "Paramètres avancés \u203a Admin API, et vérifiez que le client est activé"},
                       kSkippedApi,
                       kSkippedModule,
                       kSkippedScopes});
}

// The token negotiation drops the refused scope and still ends with a token. The loss therefore
// shows up only in the last step, as a warning, and the four before it pass.
TEST_F(CheckTest, MissingWriteScopeIsAWarning) {
  configure([](tavo_fakeshop::ShopConfig& c) { c.granted_scopes = all_scopes_but({"tavo_write"}); });
  auto report = connect()->check();
  expect_rows(report, {{"https", "HTTPS", StepStatus::Ok, std::nullopt},
                       {"oauth", "OAuth2 \u00b7 jeton Bearer obtenu", StepStatus::Ok, "expire dans 3600 s"},
                       {"api", "Admin API \u00b7 lecture des produits", StepStatus::Ok, std::nullopt},
                       {"module", "Module tavoro", StepStatus::Ok, module_detail()},
                       {"scopes", "Scopes", StepStatus::Warning, "manquants : tavo_write"}});
}

// A failed api step does not skip the steps after it, unlike a failure of https or oauth. The
// second missing scope shows that the last step lists every absent one, separated by commas.
TEST_F(CheckTest, MissingProductReadFailsTheApiStepAndGoesOn) {
  configure(
      [](tavo_fakeshop::ShopConfig& c) { c.granted_scopes = all_scopes_but({"product_read", "customer_write"}); });
  auto report = connect()->check();
  ASSERT_EQ(report.steps.size(), 5u);
  EXPECT_EQ(report.steps[2].status, StepStatus::Failed);
  EXPECT_EQ(report.steps[2].detail, "Accès refusé : scope product_read manquant");
  EXPECT_EQ(report.steps[3].status, StepStatus::Ok);
  EXPECT_EQ(report.steps[4].detail, "manquants : product_read, customer_write");
}

// The same step fails as in the test before, but here the scope was granted. Blaming the scope
// would mislead, so the status and path are reported.
TEST_F(CheckTest, ProductReadForbiddenDespiteTheScopeIsAServerError) {
  fault({.route = "/admin-api/products", .status = 403, .body = "{}"});
  auto report = connect()->check();
  ASSERT_EQ(report.steps.size(), 5u);
  EXPECT_EQ(report.steps[2].detail, "Erreur de la boutique : HTTP 403 sur /admin-api/products");
  EXPECT_EQ(report.steps[3].status, StepStatus::Ok);
}

// A missing module is a warning and an incompatible one a failure. The module has to be installed
// again before the version is changed, or the second check would only find it missing once more.
TEST_F(CheckTest, ModuleProblemsWarnOrFail) {
  configure([](tavo_fakeshop::ShopConfig& c) { c.module_installed = false; });
  auto missing = connect()->check();
  ASSERT_EQ(missing.steps.size(), 5u);
  EXPECT_EQ(missing.steps[3].status, StepStatus::Warning);
  EXPECT_EQ(missing.steps[3].detail, "Module tavoro requis (installé : aucun)");
  EXPECT_EQ(missing.steps[4].status, StepStatus::Ok);

  configure([](tavo_fakeshop::ShopConfig& c) {
    c.module_installed = true;
    c.api_version = 2;
  });
  auto incompatible = connect()->check();
  EXPECT_EQ(incompatible.steps[3].status, StepStatus::Failed);
  EXPECT_EQ(incompatible.steps[3].detail, "Module api v1 requis (installé : 0.21.0 (api v2))");
}

// The token requests are counted through the test: one for the first read, a second for the check,
// and still two after the last read. The headers then show that the check used a token of its own
// and that the last read went back to the cached one.
TEST_F(CheckTest, TestNeitherReadsNorReplacesTheCachedToken) {
  auto connector = connect();
  ASSERT_TRUE(connector->categories());
  const std::string cached = header(requests_to("/admin-api/tavo/categories").back(), "Authorization");

  auto report = connector->check();
  ASSERT_EQ(report.steps[1].status, StepStatus::Ok);
  EXPECT_EQ(token_requests().size(), 2u);
  const std::string tested = header(requests_to("/admin-api/tavo/meta").back(), "Authorization");
  EXPECT_NE(tested, cached);

  ASSERT_TRUE(connector->categories());
  EXPECT_EQ(token_requests().size(), 2u);
  EXPECT_EQ(header(requests_to("/admin-api/tavo/categories").back(), "Authorization"), cached);
}

}  // namespace
}  // namespace tavo_conn_ps9::testing
