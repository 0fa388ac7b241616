/*
 * Checks how a request path becomes an embedded file with its content type, its body and, for page
 * documents, a content security policy. The serving tests fill a FakeAssets, take a table from it
 * and pass that to serve_asset, so the fixture has to stay alive for as long as the table or a
 * response is in use. The other tests call percent decoding, script hashing and address
 * recognition directly and need no table.
 */
#include "tavo_app/app_scheme.hpp"

#include <gtest/gtest.h>

#include "asset_table_fixture.hpp"
#include "tavo_app/page_policy.hpp"

namespace tavo_app {
namespace {

constexpr const char* kPage = "<!doctype html><title>Vardelle</title>";

// The keys are plain, unescaped paths. The font's space and é can only be requested through
// escapes, and /docs/index.html gives the directory rule something to find.
void add_standard_files(testing::FakeAssets& assets) {
  assets.add("/index.html", "text/html", kPage)
      .add("/assets/index-abc.css", "text/css", "body{}")
      .add("/assets/index-abc.js", "text/javascript", "console.log(1)")
      .add("/assets/font é.woff2", "font/woff2", "wOF2")
      .add("/docs/index.html", "text/html", "<p>docs</p>");
}

TEST(AppScheme, ResolvesPathsAndFallsBackToThePageDocument) {
  testing::FakeAssets assets;
  add_standard_files(assets);
  const AssetTable table = assets.table();
  struct Case {
    const char* request;
    const char* key;
    const char* type;
  };
  // In the font case %20 becomes a space and the bytes C3 A9 become é, which gives exactly the key
  // added above. An unknown path is not an error as long as /index.html exists.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},      // + ".html"
      {"/docs", "/docs/index.html", "text/html"},  // + "/index.html"
      {"/catalogue", "/index.html", "text/html"},  // no such file
      {"/a/b/c", "/index.html", "text/html"},
      {"/assets/index-abc.css/", "/assets/index-abc.css", "text/css"},  // one trailing "/" cut
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/index%2Dabc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/font%20%C3%A9.woff2", "/assets/font é.woff2", "font/woff2"},
      {"assets/index-abc.css", "/assets/index-abc.css", "text/css"},  // relative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const auto response = serve_asset(table, c.request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->key, c.key);
    EXPECT_EQ(response->content_type, c.type);
    // The policy follows the resolved key, not the request: /catalogue carries one because it ends
    // at /index.html, while the style sheet has none.
    EXPECT_EQ(response->policy.has_value(), std::string_view(c.key).ends_with(".html"));
  }
  EXPECT_EQ(serve_asset(table, "/")->body, kPage);
  EXPECT_EQ(serve_asset(table, "/assets/index-abc.js")->body, "console.log(1)");
}

TEST(AppScheme, FilesAreServedFromTheTableWithoutACopy) {
  testing::FakeAssets assets;
  add_standard_files(assets);
  const AssetTable table = assets.table();
  for (const char* path : {"/", "/assets/index-abc.js", "/assets/font%20%C3%A9.woff2"}) {
    const auto response = serve_asset(table, path);
    ASSERT_TRUE(response.has_value()) << path;
    // Looked up by the response's key, since the path may be escaped or a fallback: "/" itself is
    // no key in the table.
    const EmbeddedFile* file = table.find(response->key);
    ASSERT_NE(file, nullptr) << path;
    // The very bytes the executable carries: nothing to decode on any request.
    EXPECT_EQ(static_cast<const void*>(response->body.data()), static_cast<const void*>(file->data.data())) << path;
    // The same start and the same size together show that the body spans the whole file and not
    // just its beginning.
    EXPECT_EQ(response->body.size(), file->data.size()) << path;
  }
}

TEST(AppScheme, PageDocumentsCarryThePolicyWithTheirScriptHashes) {
  testing::FakeAssets assets;
  add_standard_files(assets);
  // The fixture's default entry has no hashes for /index.html, so it is replaced before table() is
  // called.
  assets.documents_ = {{"/index.html", assets.document_hashes_}};
  const auto response = serve_asset(assets.table(), "/");
  ASSERT_TRUE(response.has_value());
  ASSERT_TRUE(response->policy.has_value());
  // The whole text is compared, so order counts too: the global hash stands before the document's
  // own.
  EXPECT_EQ(*response->policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "img-src 'self' data: tavo-thumb: http://tavo-thumb.localhost; "
            "script-src 'self' 'sha256-GLOBAL' 'sha256-DOC'");
  // Another document gets only the global hashes.
  EXPECT_TRUE(serve_asset(assets.table(), "/docs")->policy->ends_with("script-src 'self' 'sha256-GLOBAL'"));
}

TEST(AppScheme, MissingPageDocumentFails) {
  // Without /index.html the fallback has nothing to give, so an unknown path is a 404, while a
  // file that is there is still served.
  testing::FakeAssets only_style;
  only_style.add("/style.css", "text/css", "a{}");
  const auto missing = serve_asset(only_style.table(), "/anything");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_TRUE(serve_asset(only_style.table(), "/style.css").has_value());
}

TEST(AppScheme, PercentDecodingIsLossy) {
  EXPECT_EQ(percent_decode_lossy("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode_lossy("/%C3%A9t%C3%A9"), "/été");
  EXPECT_EQ(percent_decode_lossy("/100%"), "/100%");           // incomplete escape kept
  EXPECT_EQ(percent_decode_lossy("/%zz%4"), "/%zz%4");         // not hexadecimal: kept
  EXPECT_EQ(percent_decode_lossy("/%FFx"), "/\xEF\xBF\xBDx");  // not UTF-8: U+FFFD
}

TEST(AppScheme, ScriptHashesAreSha256InPolicyForm) {
  // echo -n "alert(1)" | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(script_hash_source("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  // 8 characters for the opening quote and "sha256-", 44 for the base64 form of 32 bytes and 1 for
  // the closing quote make 53.
  EXPECT_EQ(script_hash_source("x").size(), 53u);
}

TEST(AppScheme, RecognisesItsOwnAddresses) {
  EXPECT_TRUE(is_app_address("vardelle://localhost/index.html"));
  // Sharing the first letters is not enough: the scheme has to match in full.
  EXPECT_FALSE(is_app_address("vardellex://localhost/"));
  EXPECT_FALSE(is_app_address("https://example.com/"));
  EXPECT_FALSE(is_app_address("vardelle"));
}

}  // namespace
}  // namespace tavo_app
