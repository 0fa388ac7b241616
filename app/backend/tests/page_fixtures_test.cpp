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

namespace tavo_app_lib {
namespace {

using testing::call;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t kNow = 1773480600;  // 2026-03-14 09:30 UTC
constexpr const char* kShopUrl = "http://shop.example";
constexpr const char* kDataDir = "/home/demo/.local/share/com.calderwick.vardelle";

std::filesystem::path committed_dir() {
  return std::filesystem::path(TAVO_FRONTEND_DIR) / "tests" / "e2e" / "fixtures";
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

}  // namespace
}  // namespace tavo_app_lib
