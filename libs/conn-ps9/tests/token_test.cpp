// Token requests, scope negotiation and the token cache, against the fake
// shop's token endpoint.

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <limits>

#include "ps9_test_support.hpp"

namespace tavo_conn_ps9::testing {
namespace {

using tavo_core::AppError;
using tavo_fakeshop::ScopeRefusal;

// The order counts, because tests compare the raw form text, where "+" is an encoded space.
constexpr const char* kAllScopes =
    "product_read+product_write+category_read+category_write+customer_read+customer_write+tavo_read+tavo_write";

std::string scope_field(const tavo_fakeshop::LoggedRequest& r) {
  auto at = r.body.find("&scope=");
  return at == std::string::npos ? std::string("<none>") : r.body.substr(at + 7);
}

using TokenTest = Ps9ShopTest;

TEST_F(TokenTest, FirstRequestIsAFormWithTheCredentialsAndTheEightScopes) {
  auto connector = connect();
  auto grant = connector->token_with_missing_scopes();
  ASSERT_TRUE(grant) << grant.error().debug();
  EXPECT_EQ(grant->lifetime_seconds, 3600u);
  EXPECT_TRUE(grant->refused_scopes.empty());
  EXPECT_FALSE(grant->access_token.empty());

  auto requests = token_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // Comparing the whole body also fixes the order of the fields. The credentials are inserted
  // unencoded, so this holds only while the fake shop's own values need no escaping.
  EXPECT_EQ(requests[0].body, "grant_type=client_credentials&client_id=" + shop().client_id() +
                                  "&client_secret=" + shop().client_secret() + "&scope=" + kAllScopes);
  EXPECT_EQ(header(requests[0], "Content-Type"), "application/x-www-form-urlencoded");
  // The credentials travel in the body alone; header() gives "" when no Authorization header was
  // sent.
  EXPECT_EQ(header(requests[0], "Authorization"), "");
}

TEST_F(TokenTest, SecretIsFormEncodedAndNeverTrimmed) {
  auto p = profile();
  // Covers a leading space (+), an ampersand (%26), a literal plus (%2B), a two-byte character
  // (%C3%A9) and an equals sign (%3D). The shop refuses this secret, but the request is logged all
  // the same, and that is what the test reads.
  p.client_secret = " p&ss word+\xC3\xA9=";
  auto grant = connect(p)->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  auto requests = token_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find("&client_secret=+p%26ss+word%2B%C3%A9%3D&"), std::string::npos) << requests[0].body;
}

TEST_F(TokenTest, ProfileFromSettingsTrimsUrlAndClientIdButNotTheSecret) {
  // Outer whitespace goes first, then the trailing slashes, while the /boutique path stays. Spaces
  // in the secret may be part of it, so they are kept.
  auto p = Ps9Profile::from_settings(" \thttps://shop.example/boutique///\n", "  id-1 ", " s3cret ", true);
  EXPECT_EQ(p.url, "https://shop.example/boutique");
  EXPECT_EQ(p.client_id, "id-1");
  EXPECT_EQ(p.client_secret, " s3cret ");
  EXPECT_TRUE(p.accept_invalid_certs);
  EXPECT_EQ(admin_api_url("https://a.example//", "/tavo/meta"), "https://a.example/admin-api/tavo/meta");
  EXPECT_EQ(admin_api_url("https://a.example", "access_token"), "https://a.example/admin-api/access_token");
}

TEST_F(TokenTest, UrlWithTrailingSlashesReachesTheSameTokenEndpoint) {
  auto p = profile();
  // The slashes are added after the profile is built, so from_settings() has no chance to remove
  // them and the connector has to cope when it forms the token URL.
  p.url += "///";
  ASSERT_TRUE(connect(p)->token_with_missing_scopes());
  EXPECT_EQ(token_requests().size(), 1u);
}

TEST_F(TokenTest, ScopeFromHintTakesTheTextBetweenTheFirstTwoBackticks) {
  EXPECT_EQ(scope_from_hint("Check the `tavo_write` scope"), "tavo_write");
  // An empty pair of backticks gives an empty name, which differs from nullopt for a hint with no
  // complete pair.
  EXPECT_EQ(scope_from_hint("``"), "");
  EXPECT_EQ(scope_from_hint("a `b` and `c`"), "b");
  EXPECT_EQ(scope_from_hint("no scope here"), std::nullopt);
  EXPECT_EQ(scope_from_hint("open `tavo_read"), std::nullopt);
}

// Both ways a shop refuses a scope lead to the same negotiation.
class RefusedScopeTest : public Ps9ShopTest, public ::testing::WithParamInterface<ScopeRefusal> {};

TEST_P(RefusedScopeTest, RefusedWriteScopeIsDroppedAndTheSevenOthersAskedAgain) {
  configure([](tavo_fakeshop::ShopConfig& c) {
    // The first request asks for all eight scopes and is refused over tavo_write; the second asks
    // for the other seven in their original order and succeeds. The dropped scope is reported in
    // refused_scopes instead of failing the grant.
    c.granted_scopes = all_scopes_but({"tavo_write"});
    c.scope_refusal = GetParam();
  });
  auto grant = connect()->token_with_missing_scopes();
  ASSERT_TRUE(grant) << grant.error().debug();
  EXPECT_EQ(grant->refused_scopes, std::vector<std::string>{"tavo_write"});
  EXPECT_EQ(grant->lifetime_seconds, 3600u);

  auto requests = token_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(scope_field(requests[0]), kAllScopes);
  EXPECT_EQ(scope_field(requests[1]),
            "product_read+product_write+category_read+category_write+customer_read+customer_write+tavo_read");
}

TEST_P(RefusedScopeTest, EveryScopeRefusedEndsAfterEightRequests) {
  configure([](tavo_fakeshop::ShopConfig& c) {
    c.granted_scopes.clear();
    c.scope_refusal = GetParam();
  });
  auto grant = connect()->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error().display(), "Accès refusé : aucun scope accordé");
  auto requests = token_requests();
  // Each refusal removes one scope, starting with product_read, so the requests carry 8, 7, and so
  // on down to 1. Once tavo_write alone is refused nothing is left to ask for, and no ninth
  // request is sent.
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(scope_field(requests[1]),
            "product_write+category_read+category_write+customer_read+customer_write+tavo_read+tavo_write");
  EXPECT_EQ(scope_field(requests[7]), "tavo_write");
}

INSTANTIATE_TEST_SUITE_P(Styles, RefusedScopeTest,
                         ::testing::Values(ScopeRefusal::InvalidScope, ScopeRefusal::AccessDenied));

TEST_F(TokenTest, RefusalWithoutANamedScopeFailsAtOnce) {
  configure([](tavo_fakeshop::ShopConfig& c) {
    c.granted_scopes = all_scopes_but({"customer_write"});
    c.scope_refusal = ScopeRefusal::InvalidScopeNoHint;
  });
  auto grant = connect()->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  // The text ends after the colon because the shop named no scope. With nothing to drop, asking
  // again would repeat the same request, hence a single one.
  EXPECT_EQ(grant.error(), AppError::auth("scope refusé : "));
  EXPECT_EQ(token_requests().size(), 1u);
}

TEST_F(TokenTest, ScopeRefusedTwiceIsNotAskedForAnyMore) {
  // The shop names the same scope again although it is no longer asked for.
  const std::string refusal = R"({"error":"invalid_scope","hint":"Check the `tavo_write` scope"})";
  // With no times limit, the fault answers the second request too. The first answer drops
  // tavo_write; the second names it again, which can no longer shorten the list, so negotiation
  // stops there rather than looping.
  fault({.route = "/admin-api/access_token", .status = 400, .body = refusal});
  auto grant = connect()->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error(), AppError::auth("scope refusé : tavo_write"));
  EXPECT_EQ(token_requests().size(), 2u);
}

struct TokenAnswerCase {
  // Becomes the suffix of the test name, so it must be unique and contain no spaces or
  // punctuation.
  const char* name;
  // Makes GoogleTest print the case by name instead of dumping its bytes.
  friend void PrintTo(const TokenAnswerCase& c, std::ostream* os) { *os << c.name; }
  int status;
  std::string body;
  AppError expected;
};

class TokenAnswerTest : public Ps9ShopTest, public ::testing::WithParamInterface<TokenAnswerCase> {};

TEST_P(TokenAnswerTest, AnswerGivesItsError) {
  const auto& c = GetParam();
  // JSON bodies are also sent as text/html, so these cases pass only if the answer is judged by
  // its content and not by its declared type.
  fault({.route = "/admin-api/access_token", .status = c.status, .body = c.body, .content_type = "text/html"});
  auto grant = connect()->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  // Non-OAuth texts name the token URL, which only the running shop knows.
  AppError expected = c.expected;
  // Replaces the 5 characters of "{url}" and rebuilds the error as a server error, so the
  // placeholder belongs only in cases that expect that kind.
  if (auto at = expected.text().find("{url}"); at != std::string::npos) {
    std::string text = expected.text();
    text.replace(at, 5, shop().url() + "/admin-api/access_token");
    expected = AppError::server(std::move(text));
  }
  EXPECT_EQ(grant.error(), expected);
  // None of these answers may be taken for a refused scope, which would lead to a second request.
  EXPECT_EQ(token_requests().size(), 1u);
}

// The access_denied cases show that a hint needs both the word scope and a backticked name to
// count as a scope refusal: one has only the name, the other only the word. InvalidClient has a
// backticked hint that must be ignored. In HtmlNotFoundPage the excerpt stops before the ">" of
// the closing title tag: 4 leading whitespace characters and 76 visible ones make 80, and trimming
// then removes the 4.
INSTANTIATE_TEST_SUITE_P(
    Answers, TokenAnswerTest,
    ::testing::Values(
        TokenAnswerCase{"HttpsDemandedInDescription", 400,
                        R"({"error":"invalid_request","error_description":"Use HTTPS protocol"})",
                        AppError::auth("l'Admin API exige HTTPS")},
        TokenAnswerCase{"HttpsDemandedInPlainText", 403, "Use HTTPS protocol",
                        AppError::auth("l'Admin API exige HTTPS")},
        TokenAnswerCase{"InvalidClient", 401, R"({"error":"invalid_client","error_description":"x","hint":"`a`"})",
                        AppError::auth("Client ID ou secret refusés (invalid_client) : recopiez-les depuis "
                                       "Paramètres avancés \u203a Admin API, et vérifiez que le client est activé")},
        TokenAnswerCase{"AccessDeniedWithoutScopeWord", 401,
                        R"({"error":"access_denied","error_description":"Refusé.","hint":"client `x` bloqué"})",
                        AppError::auth("access_denied : Refusé. (client `x` bloqué)")},
        TokenAnswerCase{"AccessDeniedScopeWithoutBackticks", 401,
                        R"({"error":"access_denied","error_description":"Refusé.","hint":"scope tavo_read"})",
                        AppError::auth("access_denied : Refusé. (scope tavo_read)")},
        TokenAnswerCase{"OtherErrorWithoutHint", 400, R"({"error":"unsupported_grant_type"})",
                        AppError::auth("unsupported_grant_type : ")},
        TokenAnswerCase{"ErrorNotAString", 500, R"({"error":42})",
                        AppError::server("HTTP 500 Internal Server Error sur {url} : réponse non OAuth "
                                         "({\"error\":42}). Vérifiez que l'URL est la racine de la boutique "
                                         "(https://domaine, sans /admin… ni /fr).")},
        TokenAnswerCase{"HtmlNotFoundPage", 404,
                        "\n   <!DOCTYPE html><html><head><title>Page non trouvée — Boutique « Été »</title></head>"
                        "<body>introuvable</body></html>",
                        AppError::server("HTTP 404 Not Found sur {url} : réponse non OAuth (<!DOCTYPE html><html>"
                                         "<head><title>Page non trouvée — Boutique « Été »</title). "
                                         "Vérifiez que l'URL est la racine de la boutique (https://domaine, sans "
                                         "/admin… ni /fr).")}),
    [](const auto& info) { return std::string(info.param.name); });

using NonOAuthTest = Ps9ShopTest;

TEST_F(NonOAuthTest, ExcerptIsEightyCodePointsThenTrimmed) {
  const std::string page(100, 'x');
  // The first 80 code points are 2 spaces, the é and 77 of the 100 x; trimming then drops the
  // spaces. Counting bytes would leave only 76 x, as é takes two.
  fault({.route = "/admin-api/access_token", .status = 502, .body = "  \xC3\xA9" + page});
  auto grant = connect()->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error().text(), "HTTP 502 Bad Gateway sur " + shop().url() +
                                      "/admin-api/access_token : réponse non OAuth (\xC3\xA9" + std::string(77, 'x') +
                                      "). Vérifiez que l'URL est la racine de la boutique (https://domaine, sans "
                                      "/admin… ni /fr).");
}

TEST_F(TokenTest, ShopDemandingHttpsIsNamed) {
  configure([](tavo_fakeshop::ShopConfig& c) { c.admin_api_requires_https = true; });
  auto grant = connect()->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  // display() puts "Accès refusé : " before the text of an auth error. Here the shop's own HTTPS
  // rule produces the refusal, not a canned answer.
  EXPECT_EQ(grant.error().display(), "Accès refusé : l'Admin API exige HTTPS");
}

TEST_F(TokenTest, SuccessfulAnswerThatIsNoTokenIsAServerErrorAndNothingIsCached) {
  // A missing, negative or fractional expires_in is rejected, and so is an error object sent with
  // status 200, even though its hint mentions HTTPS.
  for (const std::string body :
       {R"({"access_token":"T"})", R"({"access_token":"T","expires_in":-1})",
        R"({"access_token":"T","expires_in":1.5})", R"({"error":"x","hint":"Use HTTPS protocol"})"}) {
    // One shop serves all four bodies, so the previous fault and log entries must go before
    // requests are counted again.
    shop().clear_faults();
    shop().clear_request_log();
    fault({.route = "/admin-api/access_token", .status = 200, .body = body});
    auto connector = connect();
    auto token = connector->bearer();
    ASSERT_FALSE(token) << body;
    EXPECT_EQ(token.error().kind(), AppError::Kind::Server) << body;
    EXPECT_NE(token.error().text().find(" at line 1 column "), std::string::npos) << token.error().text();
    // With the fault gone the same connector gets a real token. The second request shows that the
    // bad answer was not cached.
    shop().clear_faults();
    ASSERT_TRUE(connector->bearer());
    EXPECT_EQ(token_requests().size(), 2u) << body;
  }
}

TEST_F(TokenTest, ClientSecretNeverTravelsOverPlainHttpOutsideDevelopment) {
  auto connector = connect(profile(false));
  const AppError refused =
      AppError::validation("l'URL doit commencer par https:// (le secret client n'est jamais envoyé en clair)");
  auto grant = connector->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error(), refused);
  auto page = connector->products_page(0, 10);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), refused);
  EXPECT_TRUE(shop().request_log().empty());
}

TEST_F(TokenTest, UnreachableShopIsANetworkError) {
  // Taken before stop(), while the shop still has a URL to give.
  auto p = profile();
  shop().stop();
  auto grant = connect(p)->token_with_missing_scopes();
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error().kind(), AppError::Kind::Network);
  EXPECT_FALSE(grant.error().text().empty());
}

// ---------------------------------------------------------------------------
// The cache

TEST_F(TokenTest, TokenIsReusedForItsLifetimeLessSixtySeconds) {
  auto connector = connect();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(connector->products_page(0, 5));
  EXPECT_EQ(token_requests().size(), 1u);

  // 3600 - 60 = 3540, so at 3539 s the cached token is still in use.
  clock_->advance(std::chrono::seconds(3539));
  ASSERT_TRUE(connector->products_page(0, 5));
  EXPECT_EQ(token_requests().size(), 1u);

  clock_->advance(std::chrono::seconds(2));  // 3541 s after the answer
  ASSERT_TRUE(connector->products_page(0, 5));
  // The second read uses the renewed token, so the total is two requests and not three.
  ASSERT_TRUE(connector->products_page(0, 5));
  EXPECT_EQ(token_requests().size(), 2u);
}

TEST_F(TokenTest, ExpiryFallsExactlyAtLifetimeLessSixty) {
  auto connector = connect();
  ASSERT_TRUE(connector->bearer());
  // Exactly at 3540 s the token already counts as expired: the limit itself is excluded.
  clock_->advance(std::chrono::seconds(3540));
  ASSERT_TRUE(connector->bearer());
  EXPECT_EQ(token_requests().size(), 2u);
}

TEST_F(TokenTest, ShortLifetimeServesOnlyTheCallThatFetchedIt) {
  // Less sixty seconds, none of these leaves any time to cache. For 1 and 0 a plain unsigned
  // subtraction would wrap to a huge lifetime and keep the token, giving one request instead of
  // three.
  for (std::uint64_t lifetime : {60u, 1u, 0u}) {
    shop().clear_request_log();
    configure([&](tavo_fakeshop::ShopConfig& c) { c.token_lifetime = lifetime; });
    auto connector = connect();
    ASSERT_TRUE(connector->bearer());
    ASSERT_TRUE(connector->bearer());
    ASSERT_TRUE(connector->bearer());
    EXPECT_EQ(token_requests().size(), 3u) << lifetime;
  }
}

TEST_F(TokenTest, LifetimeBeyondTheClockIsKeptWithoutOverflow) {
  // Must come before connect(), which passes the clock on. The reading is 5 below the 64-bit
  // maximum and the lifetime is that maximum, so a wrapped expiry could fall in the past and make
  // the second bearer() fetch again.
  clock_ = std::make_shared<tavo_base::ManualClock>(0, std::numeric_limits<std::uint64_t>::max() - 5);
  fault({.route = "/admin-api/access_token",
         .status = 200,
         .body = R"({"access_token":"T","expires_in":18446744073709551615})"});
  auto connector = connect();
  auto first = connector->bearer();
  ASSERT_TRUE(first) << first.error().debug();
  EXPECT_EQ(*first, "T");
  ASSERT_TRUE(connector->bearer());
  EXPECT_EQ(token_requests().size(), 1u);
}

TEST_F(TokenTest, ConcurrentFirstCallersShareOneNegotiation) {
  // Hold the token answer long enough for both callers to be waiting.
  fault({.route = "/admin-api/access_token", .delay_ms = 300});
  auto connector = connect();
  auto read = [&] { return connector->products_page(0, 3); };
  // std::launch::async forces real threads; the default policy could defer both reads and run them
  // one after the other in get().
  auto a = std::async(std::launch::async, read);
  auto b = std::async(std::launch::async, read);
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra) << ra.error().debug();
  ASSERT_TRUE(rb) << rb.error().debug();
  EXPECT_EQ(token_requests().size(), 1u);
  auto reads = requests_to("/admin-api/tavo/products");
  ASSERT_EQ(reads.size(), 2u);
  // Equal Authorization headers show that both reads used the token from the one negotiation.
  EXPECT_EQ(header(reads[0], "Authorization"), header(reads[1], "Authorization"));
}

TEST_F(TokenTest, FailedNegotiationLeavesTheConnectorUsable) {
  // Only the first token request gets the 503. The product read is not sent without a token, and
  // the next call negotiates afresh instead of returning the earlier failure.
  fault({.route = "/admin-api/access_token", .times = 1, .status = 503, .body = "maintenance"});
  auto connector = connect();
  auto failed = connector->products_page(0, 3);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppError::Kind::Server);
  EXPECT_EQ(requests_to("/admin-api/tavo/products").size(), 0u);
  ASSERT_TRUE(connector->products_page(0, 3));
  EXPECT_EQ(token_requests().size(), 2u);
}

}  // namespace
}  // namespace tavo_conn_ps9::testing
