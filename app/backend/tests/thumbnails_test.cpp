// The "tavo-thumb" scheme against the fake shop over loopback: the disk
// cache, the shop's image type, the credentials and every 404.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "backend_test.hpp"
#include "catalog/catalog.hpp"
#include "catalog/thumbnails.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_base/base64.hpp"
#include "tavo_base/file.hpp"
#include "tavo_connector/http.hpp"
#include "tavo_connector/testing/fake_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"

namespace tavo_app_lib::catalog {
namespace {

namespace fs = std::filesystem;
using tavo_connector::testing::FakeConnector;
using testing::call;

// Blocks until the backend has delivered its answer, on whichever thread that happens. The lambda
// holds the promise by reference, so the callback must run exactly once: without a call get()
// waits forever, and after the return the promise is gone.
ThumbnailResponse fetch(Backend& backend, std::string path) {
  std::promise<ThumbnailResponse> answered;
  backend.thumbnail(std::move(path), [&](ThumbnailResponse response) { answered.set_value(std::move(response)); });
  return answered.get_future().get();
}

// Counts by substring over everything logged since the last clear_request_log(), so "/img/"
// matches every image request while a full image path matches just one size of one image.
std::size_t requests_for(const tavo_fakeshop::FakeShop& shop, std::string_view path_part) {
  std::size_t count = 0;
  for (const auto& request : shop.request_log()) {
    if (request.path.find(path_part) != std::string::npos) ++count;
  }
  return count;
}

TEST(ThumbnailPath, PiecesAndImageIds) {
  // A nullopt means the whole path is refused, not just its id. The id must fit 64 bits:
  // 18446744073709551615 is 2^64 - 1 and passes, one more is refused instead of wrapping to 0. A
  // single leading plus sign is accepted, and so is a further path segment after the id.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"/p1/42", 42},
      {"//p1/42", 42},
      {"/p1/42/x", 42},
      {"/p1/+42", 42},
      {"/p1/0", 0},  // refused later, after the session check
      {"/p1/18446744073709551615", UINT64_MAX},
      {"/p1/18446744073709551616", std::nullopt},
      {"/p1/-1", std::nullopt},
      {"/p1/abc", std::nullopt},
      {"/p1/++4", std::nullopt},
      {"/p1/+", std::nullopt},
      {"/p1/4 2", std::nullopt},
      {"/p1/", std::nullopt},
      {"/p1", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& [path, id] : cases) {
    const auto parsed = parse_thumbnail_path(path);
    // Once both sides agree on has_value(), the condition below is true for both or for neither,
    // so no mismatch can slip past it.
    ASSERT_EQ(parsed.has_value(), id.has_value()) << path;
    if (parsed && id) {
      EXPECT_EQ(parsed->profile_id, "p1") << path;
      EXPECT_EQ(parsed->image_id, *id) << path;
    }
  }
}

// The digits become nested folders and the full id is repeated in the file name, so 123 lies under
// 1/2/3 and a one-digit id has a single folder.
TEST(ThumbnailPath, OneFolderPerDigit) {
  EXPECT_EQ(image_path(123, "small_default"), "img/p/1/2/3/123-small_default.jpg");
  EXPECT_EQ(image_path(7, "small_default"), "img/p/7/7-small_default.jpg");
  EXPECT_EQ(image_path(42, "home_default"), "img/p/4/2/42-home_default.jpg");
}

// Through the dispatcher and a real "catalog_open", as the window meets it.
class ThumbnailSchemeTest : public testing::ShopBackendTest {
 protected:
  // The type is set to something other than "small_default", which an empty type falls back to, so
  // a request for "home_default" shows that the shop's own setting was used. Clearing the log last
  // keeps the requests made while opening out of the tests' counts.
  void SetUp() override {
    tavo_fakeshop::Options options{.seed = "demo"};
    options.config.thumbnail_type = "home_default";
    start(options);
    id_ = open_shop("");
    shop().clear_request_log();
  }

  // Must match the layout the backend writes: one folder per profile, then the image id alone. The
  // image type is not part of the name.
  fs::path cached(std::uint64_t image) const {
    return host_->data_dir() / "cache" / "thumbs" / id_ / (std::to_string(image) + ".jpg");
  }

  std::string id_;
};

TEST_F(ThumbnailSchemeTest, FetchedOnceThenServedFromDisk) {
  const ThumbnailResponse first = fetch(*backend_, "/" + id_ + "/42");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.content_type, "image/jpeg");
  EXPECT_EQ(first.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "image/jpeg"},
                                                                             {"Cache-Control", "max-age=86400"}}));
  EXPECT_TRUE(first.body.starts_with("\x89PNG"));  // whatever the shop sent, under ".jpg"
  // A missing file reads as "" here and fails the comparison, since the body is already known to
  // start with the PNG signature.
  EXPECT_EQ(tavo_base::read_file(cached(42)).value_or(""), first.body);
  EXPECT_EQ(requests_for(shop(), "/img/p/4/2/42-home_default.jpg"), 1u);

  // Other spellings of the same image, and a shop that has gone away: the
  // disk answers.
  shop().add_fault({.route = "/img/", .drop = true});
  for (const std::string& path : {"//" + id_ + "/42", "/" + id_ + "/+42/x"}) {
    const ThumbnailResponse again = fetch(*backend_, path);
    EXPECT_EQ(again.status, 200) << path;
    EXPECT_EQ(again.body, first.body) << path;
  }
}

TEST_F(ThumbnailSchemeTest, MetadataIsAskedOncePerSession) {
  // Two different images, so the second cannot come from the disk cache and needs the image type
  // again. The single metadata request must therefore have served both.
  ASSERT_EQ(fetch(*backend_, "/" + id_ + "/1").status, 200);
  ASSERT_EQ(fetch(*backend_, "/" + id_ + "/2").status, 200);
  EXPECT_EQ(requests_for(shop(), "tavo_meta"), 1u);
}

TEST_F(ThumbnailSchemeTest, EveryFailureIsAnEmpty404) {
  // An empty cache file is a miss, not an image.
  ASSERT_TRUE(tavo_base::write_file_atomic(cached(3), ""));
  EXPECT_EQ(fetch(*backend_, "/" + id_ + "/3").status, 200);
  EXPECT_FALSE(tavo_base::read_file(cached(3)).value_or("").empty());

  // Image 42 has not been fetched in this test, so the request does reach the shop. An answer of a
  // type that is not an image is turned into a 404 and must leave no cache file, or later fetches
  // would serve it from disk.
  shop().configure([](tavo_fakeshop::ShopConfig& c) { c.image_content_type = "text/html"; });
  const ThumbnailResponse html = fetch(*backend_, "/" + id_ + "/42");
  EXPECT_EQ(html.status, 404);
  EXPECT_TRUE(html.body.empty());
  EXPECT_TRUE(html.headers.empty());
  EXPECT_FALSE(fs::exists(cached(42)));

  // Restored first, otherwise the 404s below could come from the wrong content type and not from
  // the paths themselves.
  shop().configure([](tavo_fakeshop::ShopConfig& c) { c.image_content_type = "image/jpeg"; });
  shop().clear_request_log();
  // No image of that id on the shop (its 404 page), image id 0, another
  // profile (even with a file in its cache), paths without an image id.
  const fs::path other = host_->data_dir() / "cache" / "thumbs" / "p2" / "42.jpg";
  // With this file in place, a lookup that went to the disk before comparing the profile with the
  // open session would answer 200.
  fs::create_directories(other.parent_path());
  ASSERT_TRUE(tavo_base::write_file_atomic(other, "jpeg"));
  for (const std::string& path :
       {"/" + id_ + "/999", "/" + id_ + "/0", std::string("/p2/42"), "/" + id_ + "/-1", "/" + id_}) {
    const ThumbnailResponse response = fetch(*backend_, path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_TRUE(response.body.empty()) << path;
  }
  EXPECT_EQ(requests_for(shop(), "/img/"), 1u);  // only image 999 was asked
}

TEST_F(ThumbnailSchemeTest, MissingCacheFolderStillServes) {
  // The folder is not created again by a fetch, so the image cannot be stored and each of the two
  // fetches goes to the shop. If the first had been cached, the count below would be 1.
  fs::remove_all(host_->data_dir() / "cache" / "thumbs" / id_);
  EXPECT_EQ(fetch(*backend_, "/" + id_ + "/42").status, 200);
  EXPECT_EQ(fetch(*backend_, "/" + id_ + "/42").status, 200);
  EXPECT_EQ(requests_for(shop(), "/img/p/4/2/42-home_default.jpg"), 2u);
}

TEST_F(ThumbnailSchemeTest, EmptyImageIsAnEmpty200) {
  // An empty body from the shop passes through as a success, unlike an empty cache file, which
  // counts as a miss. Callers have to tell failure by the status, not by the body's length.
  shop().add_fault({.route = "/img/p/5/", .status = 200, .body = "", .content_type = "image/jpeg"});
  const ThumbnailResponse empty = fetch(*backend_, "/" + id_ + "/5");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.content_type, "image/jpeg");
  EXPECT_TRUE(empty.body.empty());
}

// A shop whose images sit behind HTTP credentials, and a second server on
// another loopback port that records what it is sent.
class ThumbnailRedirectTest : public testing::ShopBackendTest {
 protected:
  // The credentials reach the backend through the saved profile, so httpUser and httpPassword must
  // equal image_auth. The order matters: the shop must be running before its URL goes into the
  // profile, and catalog_open needs the id that save_profile returns.
  void SetUp() override {
    tavo_fakeshop::Options options{.seed = "demo"};
    options.config.image_auth = std::pair{"photo", "s3cret"};
    start(options);
    ASSERT_FALSE(elsewhere_.start().has_value());
    const nlohmann::json input = {
        {"kind", "webservice"}, {"name", "Démo"},         {"url", shop().url()}, {"secret", shop().webservice_key()},
        {"station", ""},        {"devInsecureTls", true}, {"httpUser", "photo"}, {"httpPassword", "s3cret"}};
    const Reply saved = call(*backend_, "save_profile", nlohmann::json{{"input", input}}.dump());
    ASSERT_TRUE(saved.ok) << saved.json;
    id_ = nlohmann::json::parse(saved.json).at("id").get<std::string>();
    ASSERT_TRUE(call(*backend_, "catalog_open", nlohmann::json{{"profileId", id_}}.dump()).ok);
    shop().clear_request_log();
  }

  // The fault stays active for repeated requests, which the endless redirect further down relies
  // on, until clear_faults() removes it. The target may be a path on the same shop or a full URL.
  void redirect(const std::string& from, int status, const std::string& to) {
    shop().add_fault({.route = from, .status = status, .body = "", .headers = {{"Location", to}}});
  }

  // Returns nullopt when the header is absent, which keeps "not sent" apart from "sent empty". The
  // name is compared with exact case.
  static std::optional<std::string> authorization(const tavo_fakeshop::LoggedRequest& request) {
    for (const auto& [name, value] : request.headers) {
      if (name == "Authorization") return value;
    }
    return std::nullopt;
  }

  tavo_fakeshop::FakeShop elsewhere_;
  std::string id_;
};

TEST_F(ThumbnailRedirectTest, FollowedWithTheShopsCredentialsOnlyOnTheShop) {
  // Within the shop (a relative address): the credentials go along, and the
  // shop, which asks for them, serves the image.
  redirect("/img/p/7/", 301, "/img/p/4/2/42-small_default.jpg");
  const ThumbnailResponse within = fetch(*backend_, "/" + id_ + "/7");
  EXPECT_EQ(within.status, 200);
  EXPECT_TRUE(within.body.starts_with("\x89PNG"));
  const auto seen = shop().request_log();
  ASSERT_FALSE(seen.empty());
  // The last logged request is the one made after the redirect, so the header checked next is the
  // one sent to the target, not to the first address.
  EXPECT_EQ(seen.back().path, "/img/p/4/2/42-small_default.jpg");
  EXPECT_EQ(authorization(seen.back()), "Basic " + tavo_base::base64::encode("photo:s3cret"));

  // To another origin (another port of the same host): the image is served
  // from there, without the shop's credentials.
  shop().clear_faults();
  // The image served above was asked for as 7, so nothing is cached under 42 and this fetch really
  // goes out to meet the redirect.
  redirect("/img/p/4/2/", 302, elsewhere_.url() + "/img/p/3/3-small_default.jpg");
  const ThumbnailResponse moved = fetch(*backend_, "/" + id_ + "/42");
  EXPECT_EQ(moved.status, 200);
  EXPECT_TRUE(moved.body.starts_with("\x89PNG"));
  const auto seen_elsewhere = elsewhere_.request_log();
  // Has to be fatal, because the next line indexes the first entry.
  ASSERT_EQ(seen_elsewhere.size(), 1u);
  EXPECT_EQ(authorization(seen_elsewhere[0]), std::nullopt);

  // Ten redirects are followed, an eleventh is not.
  redirect("/img/p/9/", 302, "/img/p/9/9-small_default.jpg");
  shop().clear_request_log();
  EXPECT_EQ(fetch(*backend_, "/" + id_ + "/9").status, 404);
  // Image 9 redirects to itself: 1 original request plus 10 followed redirects makes 11, and the
  // redirect in the eleventh answer ends in the 404.
  EXPECT_EQ(requests_for(shop(), "/img/p/9/"), 11u);
}

// No profile is opened, so even the well-formed "/p1/42" has no session to match. The folder is
// declared before the host and backend so that it outlives both.
TEST(ThumbnailNoShop, EveryPathIs404) {
  testing::TempDir dir;
  auto host = std::make_shared<testing::TestHost>(dir.path());
  auto backend = Backend::start(host);
  ASSERT_TRUE(backend);
  for (const char* path : {"/p1/42", "/p1/0", "/"}) EXPECT_EQ(fetch(**backend, path).status, 404) << path;
}

// A session built by hand around a scripted connector: the image type cell
// and the shop's HTTP credentials.
class ThumbnailSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(shop_.start().has_value());
    session_ = std::make_shared<Session>();
    session_->shop_profile.id = "p1";
    // The extra slashes must not reach the request: the test below expects a logged path that
    // starts with a single "/img/".
    session_->shop_profile.url = shop_.url() + "//";
    session_->shop_connector = connector_;
    session_->thumbs_dir = dir_.path();
    tavo_connector::HttpClientOptions options;
    options.total_timeout = std::chrono::seconds(15);
    session_->image_client = std::make_shared<tavo_connector::HttpClient>(*tavo_connector::HttpClient::create(options));
    // thumbnail() finds the session through current_. The fixture keeps its own pointer to the
    // same object, so a test can still change the session afterwards.
    current_.replace(session_);
  }

  void meta_answers(std::string type) {
    // The type is captured by value in both lambdas, because the handler runs long after this
    // function and its argument are gone.
    connector_->edit([type](FakeConnector::Handlers& h) {
      h.meta = [type]() -> tavo_connector::ShopResult<tavo_connector::ShopMeta> {
        tavo_connector::ShopMeta meta;
        meta.api_version = 1;
        meta.thumbnail_type = type;
        return meta;
      };
    });
  }

  tavo_fakeshop::FakeShop shop_;
  testing::TempDir dir_;
  // Shared with the session, so tests can script the answers and count the calls while the session
  // is using it.
  std::shared_ptr<FakeConnector> connector_ = std::make_shared<FakeConnector>();
  std::shared_ptr<Session> session_;
  Current current_;
};

TEST_F(ThumbnailSessionTest, FailedMetadataIsAskedAgain) {
  // The injected failure is used up by the first metadata call and the handler answers the second.
  // A failure is not remembered by the session: the first thumbnail fails, the next one asks
  // again, which gives two calls.
  connector_->fail_next(FakeConnector::Op::Meta, tavo_core::AppError::network("coupé"));
  meta_answers("");
  EXPECT_FALSE(thumbnail(current_, "/p1/42"));
  const auto image = thumbnail(current_, "/p1/42");
  EXPECT_TRUE(image);
  EXPECT_EQ(connector_->calls(FakeConnector::Op::Meta).size(), 2u);
  // An empty type is the shop's small default.
  EXPECT_EQ(shop_.request_log().back().path, "/img/p/4/2/42-small_default.jpg");
}

TEST_F(ThumbnailSessionTest, CredentialsGoWithTheImageRequest) {
  meta_answers("small_default");
  shop_.configure([](tavo_fakeshop::ShopConfig& c) { c.image_auth = std::pair{"photo", "s3cret"}; });
  EXPECT_FALSE(thumbnail(current_, "/p1/1"));  // 401
  // The refused attempt left nothing behind that blocks a retry, and the credentials are read from
  // the session at each fetch, so setting them now is enough for the same image to succeed.
  session_->http_auth = std::pair{"photo", "s3cret"};
  EXPECT_TRUE(thumbnail(current_, "/p1/1"));
}

}  // namespace
}  // namespace tavo_app_lib::catalog
