// The canned answers of the page's browser tests are the back end's own
// answers on the main road against the fake shop. This test produces them and
// compares them with the files the page tests read, so the two cannot drift.
//
//   TAVO_PAGE_FIXTURES=write   rewrites the committed files instead.
//
// What changes from run to run (the shop's port, the temporary folder, the
// measured durations and file sizes) is replaced by fixed values first; each
// replacement is listed in `normalise`.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "backend_test.hpp"
#include "tavo_app_lib/settings.hpp"
#include "tavo_app_lib/updates.hpp"
#include "tavo_base/json.hpp"

namespace tavo_app_lib {
namespace {

using testing::call;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t kNow = 1773480600;  // 2026-03-14 09:30 UTC
constexpr const char* kShopUrl = "http://shop.example";
constexpr const char* kDataDir = "/home/demo/.local/share/com.calderwick.vardelle";
constexpr const char* kDownloadsDir = "/home/demo/Downloads";

std::filesystem::path committed_dir() {
  // Not __FILE__: a compiler cache may have made it relative to the build.
  return std::filesystem::path(TAVO_SOURCE_DIR) / "app" / "frontend" / "tests" / "e2e" / "fixtures";
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PageFixturesTest : public testing::ShopBackendTest {
 protected:
  void SetUp() override {
    start();
    host_->manual_clock().set_unix_seconds(kNow);
  }

  // The text the page would receive, with the per-run values fixed.
  std::string normalise(std::string text) const {
    replace_all(text, shop_->url(), kShopUrl);
    replace_all(text, "127.0.0.1:" + std::to_string(shop_->port()), "shop.example");
    replace_all(text, host_->data_dir().string(), kDataDir);
    replace_all(text, host_->downloads_dir().string(), kDownloadsDir);
    Json value = Json::parse(text);
    if (value.is_object() && value.contains("steps")) {
      for (Json& step : value["steps"]) step["duration_ms"] = 0;
    }
    for (const char* size : {"cacheBytes", "settingsBytes"}) {
      if (value.is_object() && value.contains(size)) value[size] = 0;
    }
    return value.dump(2) + "\n";
  }

  // Runs a command that must succeed and keeps its answer under `name`.
  Json answer(const std::string& file, const std::string& command, const Json& args = Json::object()) {
    const Reply reply = call(*backend_, command, args.dump());
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    answers_[file] = normalise(reply.json);
    return Json::parse(reply.json);
  }

  // Runs a command that must fail and keeps its error under `name`.
  void refusal(const std::string& file, const std::string& command, const Json& args) {
    const Reply reply = call(*backend_, command, args.dump());
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    answers_[file] = normalise(reply.json);
  }

  // The profile of the main road, saved and opened, its first synchronisation done.
  void open_demo_shop() {
    const Json input = {{"id", nullptr},       {"kind", "webservice"},   {"name", "Boutique Démo"},
                        {"url", shop_->url()}, {"clientId", ""},         {"secret", shop_->webservice_key()},
                        {"station", "Atelier"}, {"devInsecureTls", true}, {"httpUser", ""},
                        {"httpPassword", ""}};
    const Reply saved = call(*backend_, "save_profile", Json{{"input", input}}.dump());
    ASSERT_TRUE(saved.ok) << saved.json;
    const std::string id = Json::parse(saved.json).at("id").get<std::string>();
    ASSERT_TRUE(call(*backend_, "catalog_open", Json{{"profileId", id}}.dump()).ok);
    ASSERT_TRUE(call(*backend_, "catalog_sync", Json{{"full", false}}.dump()).ok);
  }

  // Compares the kept answers with the committed files, or rewrites them.
  void compare_with_committed() {
    const char* mode = std::getenv("TAVO_PAGE_FIXTURES");
    const bool write = mode != nullptr && std::string(mode) == "write";
    const std::filesystem::path dir = committed_dir();
    if (write) std::filesystem::create_directories(dir);
    for (const auto& [name, text] : answers_) {
      const std::filesystem::path path = dir / (name + ".json");
      if (write) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        continue;
      }
      ASSERT_TRUE(std::filesystem::exists(path)) << path << " missing: run with TAVO_PAGE_FIXTURES=write";
      EXPECT_EQ(read_file(path), text) << name << ": the page's canned answer differs from the back end's; "
                                       << "run with TAVO_PAGE_FIXTURES=write and check the page tests";
    }
  }

  std::map<std::string, std::string> answers_;
};

TEST_F(PageFixturesTest, MainRoadAnswersMatchThePageFixtures) {
  answer("list_profiles.empty", "list_profiles");
  answer("requirements", "requirements");
  answer("settings_info", "settings_info");

  const Json input = {{"id", nullptr},     {"kind", "webservice"},     {"name", "Boutique Démo"},
                      {"url", shop_->url()}, {"clientId", ""},          {"secret", shop_->webservice_key()},
                      {"station", "Atelier"}, {"devInsecureTls", true}, {"httpUser", ""},
                      {"httpPassword", ""}};
  answer("test_connection", "test_connection", {{"input", input}});
  const Json stored = answer("save_profile", "save_profile", {{"input", input}});
  answer("list_profiles", "list_profiles");
  ASSERT_TRUE(stored.contains("id")) << stored;

  const std::string id = stored.at("id").get<std::string>();
  answer("catalog_open", "catalog_open", {{"profileId", id}});
  answer("module_status", "module_status");
  answer("views_get", "views_get");
  answer("prefs_get", "prefs_get");
  answer("catalog_sync", "catalog_sync", {{"full", false}});
  answer("category_tree", "category_tree", {{"ids", Json::array()}});
  answer("catalog_query", "catalog_query", {{"query", {{"offset", 0}, {"limit", 200}}}});

  Json progress = Json::array();
  for (const auto& [event, payload] : host_->events()) {
    if (event == "sync-progress") progress.push_back(Json::parse(payload));
  }
  ASSERT_FALSE(progress.empty());
  answers_["sync-progress"] = progress.dump(2) + "\n";

  compare_with_committed();
}

// The journal screen's road: a price change that meets two products changed
// on the shop and one product gone, its lines and export, then each
// follow-up: the retry of the error, the forced conflicts and the undo.
TEST_F(PageFixturesTest, JournalAndFollowUpAnswersMatchThePageFixtures) {
  open_demo_shop();
  answer("settings_info.open", "settings_info");

  std::vector<std::uint64_t> priced;
  shop_->store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, product] : d.products) {
      // A free product stays free under a percentage: it would not be planned.
      if (product.price.find_first_not_of("0.") != std::string::npos) priced.push_back(id);
    }
  });
  ASSERT_GE(priced.size(), 4u);
  const Reply preview =
      call(*backend_, "price_preview", Json{{"ids", priced}, {"op", {{"change", "percent"}, {"value", "10"},
                                                                      {"base", "ht"}, {"rounding", "cent"}}}}.dump());
  ASSERT_TRUE(preview.ok) << preview.json;

  // Behind the application's back: two prices edited, one product deleted.
  std::optional<tavo_fakeshop::Product> removed;
  shop_->store().with([&](tavo_fakeshop::ShopData& d) {
    d.products.at(priced[0]).price = "77.000000";
    d.products.at(priced[1]).price = "78.000000";
    removed = d.products.at(priced[2]);
    d.products.erase(priced[2]);
  });
  const Json applied = answer("bulk_apply", "bulk_apply", {{"planId", Json::parse(preview.json).at("planId")}});
  const auto action_id = applied.at("actionId").get<std::int64_t>();
  ASSERT_EQ(applied.at("report").at("conflicts"), 2);
  ASSERT_EQ(applied.at("report").at("errors"), 1);

  const Json actions = answer("journal_list", "journal_list");
  ASSERT_EQ(actions.size(), 1u);
  const std::string kind = actions.at(0).at("kind").get<std::string>();
  answer("journal_detail", "journal_detail", {{"actionId", action_id}, {"kind", kind}});
  answer("journal_export", "journal_export", {{"actionId", action_id}, {"kind", kind}});

  // The product is back: the retry writes it.
  shop_->store().with([&](tavo_fakeshop::ShopData& d) { d.products.emplace(priced[2], *removed); });
  const Json retry = answer("journal_retry_preview", "journal_retry_preview", {{"actionId", action_id}, {"force", false}});
  const Json retried = answer("bulk_apply.retry", "bulk_apply", {{"planId", retry.at("planId")}});
  EXPECT_EQ(retried.at("report").at("ok"), 1);

  const Json force =
      answer("journal_retry_preview.force", "journal_retry_preview", {{"actionId", action_id}, {"force", true}});
  const Json forced = answer("bulk_apply.force", "bulk_apply", {{"planId", force.at("planId")}});
  EXPECT_EQ(forced.at("report").at("ok"), 2);

  const Json undo = answer("undo_preview", "undo_preview", {{"actionId", action_id}});
  const Json undone = answer("bulk_apply.undo", "bulk_apply", {{"planId", undo.at("planId")}});
  EXPECT_EQ(undone.at("report").at("ok"), applied.at("report").at("ok"));
  refusal("undo_preview.refused", "undo_preview", {{"actionId", action_id}});
  const Json after = answer("journal_list.after", "journal_list");
  EXPECT_EQ(after.size(), 4u);

  answer("settings_backup", "settings_backup");
  refusal("module_zip_save.refused", "module_zip_save", Json::object());
  compare_with_committed();
}

// The update answers, from the update service that the fake shop also
// plays (over HTTPS, the only scheme the check speaks).
TEST_F(PageFixturesTest, UpdateAnswersMatchThePageFixtures) {
  tavo_fakeshop::FakeShop service(tavo_fakeshop::Options{.https = true, .seed = "empty"});
  ASSERT_FALSE(service.start().has_value());
  auto opened = tavo_store::journal::Journal::open(dir_.path() / "updates.db");
  ASSERT_TRUE(opened);
  bulk::JournalState journal(std::move(*opened));
  updates::Settings settings;
  settings.base_url = service.url();
  settings.public_key = service.update_public_key();
  settings.pinned_ca_pem = service.certificate_pem();
  settings.current_version = std::string(settings::app_version());
  settings.target = std::string(settings::os_name());
  settings.arch = "x86_64";

  const auto keep = [&](const std::string& file) {
    const auto info = updates::check(settings, journal);
    ASSERT_TRUE(info) << info.error().debug();
    answers_[file] = normalise(tavo_base::json::write(*info));
  };
  keep("update_check");
  service.configure([](tavo_fakeshop::ShopConfig& config) {
    tavo_fakeshop::UpdateOffer offer;
    offer.version = "9.0.0-beta.1";
    offer.notes = "Nouveau picking par lots.";
    offer.package = "signed elsewhere";
    config.updates["beta"] = offer;
  });
  ASSERT_TRUE(updates::set_channel(journal, "beta"));
  keep("update_check.beta");
  compare_with_committed();
}

}  // namespace
}  // namespace tavo_app_lib
