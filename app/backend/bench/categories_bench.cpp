// Two previews at merchant scale, each beside the floor it cannot beat:
// - "category_preview" adding one category to 100,000 products, beside
//   `Store::snapshots` of the same ids (the cache read the preview needs);
// - "texts_preview" over 5,000 products, beside the time the fake shop takes
//   to serve the same ten text reads posted raw (the preview's shop part).
// The shop is the fake shop over loopback, the cache filled by a real full
// synchronisation. Run by hand on the release build; prints its figures.

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tavo_app_lib/backend.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/store.hpp"
#include "test_host.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using tavo_app_lib::testing::call;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Json must(tavo_app_lib::Backend& backend, const std::string& name, const Json& args) {
  const tavo_app_lib::Reply reply = call(backend, name, args.dump());
  if (!reply.ok) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), reply.json.c_str());
    std::exit(1);
  }
  return Json::parse(reply.json);
}

// The best of `runs` timings of `body`.
template <typename Body>
double best_of(int runs, Body body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    best = std::min(best, millis(Clock::now() - start));
  }
  return best;
}

void print(const char* what, double ms, const char* floor_what, double floor_ms) {
  std::printf("%-48s %9.1f ms   floor (%s) %9.1f ms   ratio %5.2f\n", what, ms, floor_what, floor_ms, ms / floor_ms);
}

}  // namespace

int main() {
  tavo_app_lib::testing::TempDir dir;
  auto host = std::make_shared<tavo_app_lib::testing::TestHost>(dir.path());
  auto started = tavo_app_lib::Backend::start(host);
  if (!started) return 1;
  std::unique_ptr<tavo_app_lib::Backend> backend = std::move(*started);

  tavo_fakeshop::FakeShop shop({.seed = "100000"});
  if (shop.start().has_value()) return 1;
  const Json input = {{"id", nullptr},     {"kind", "webservice"},   {"name", "Banc"},
                      {"url", shop.url()}, {"clientId", ""},         {"secret", shop.webservice_key()},
                      {"station", "Banc"}, {"devInsecureTls", true}, {"httpUser", ""},
                      {"httpPassword", ""}};
  const std::string profile = must(*backend, "save_profile", {{"input", input}}).at("id");
  must(*backend, "catalog_open", {{"profileId", profile}});
  const auto sync_start = Clock::now();
  must(*backend, "catalog_sync", {{"full", true}});
  std::printf("full synchronisation of the generated shop: %.0f ms\n", millis(Clock::now() - sync_start));

  std::vector<std::uint64_t> ids;
  shop.store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, product] : d.products) ids.push_back(id);
  });
  ids.resize(std::min<std::size_t>(ids.size(), 100'000));
  std::uint64_t category = 0;
  for (const Json& node : must(*backend, "categories_list", Json::object())) {
    if (!node.at("isRoot").get<bool>() && node.at("parentId") != 0) category = node.at("id");
  }

  // ---- category_preview over 100,000 products ----
  const Json op = {{"mode", "add"}, {"categories", {category}}, {"defaultCategory", nullptr}};
  Json preview;
  const double preview_ms =
      best_of(3, [&] { preview = must(*backend, "category_preview", {{"ids", ids}, {"op", op}}); });
  // The catalog cache the open shop uses, opened a second time beside it.
  auto opened = tavo_store::Store::open(host->data_dir() / "cache" / (profile + ".db"));
  if (!opened) {
    std::fprintf(stderr, "catalog cache: %s\n", opened.error().debug().c_str());
    return 1;
  }
  tavo_store::Store& store = opened->store;
  const double snapshots_ms = best_of(3, [&] {
    if (!store.snapshots(ids)) std::exit(1);
  });
  std::printf("category_preview: %zu products, %d changed, %zu lines\n", ids.size(), preview.at("changed").get<int>(),
              preview.at("lines").size());
  print("category_preview, one category to 100,000", preview_ms, "Store::snapshots", snapshots_ms);

  // ---- texts_preview over 5,000 products ----
  const std::vector<std::uint64_t> five(ids.begin(), ids.begin() + std::min<std::size_t>(ids.size(), 5'000));
  std::vector<int> langs;
  for (const Json& language : must(*backend, "texts_languages", Json::object())) langs.push_back(language.at("id"));
  const Json text_op = {
      {"mode", "template"},
      {"fields", {"name", "metaTitle", "metaDescription"}},
      {"langs", langs},
      {"templates",
       Json::array({Json::array({"name", "{name}"}), Json::array({"metaTitle", "{name} - {manufacturer} | Boutique"}),
                    Json::array({"metaDescription", "{name} {manufacturer} à {price}."})})}};
  shop.clear_request_log();
  Json texts;
  const double texts_ms =
      best_of(3, [&] { texts = must(*backend, "texts_preview", {{"ids", five}, {"op", text_op}}); });
  std::vector<tavo_fakeshop::LoggedRequest> reads;
  for (auto& request : shop.request_log()) {
    if (request.path.find("tavo_texts") != std::string::npos) reads.push_back(std::move(request));
  }
  reads.resize(reads.size() / 3);  // one run's reads
  httplib::Client client(shop.url());
  client.set_read_timeout(60, 0);
  httplib::Headers headers;
  for (const auto& [name, value] : reads.front().headers) {
    if (name == "Authorization" || name == "authorization") headers.emplace(name, value);
  }
  const double raw_ms = best_of(3, [&] {
    for (const auto& request : reads) {
      auto answer = client.Get(request.path + (request.query.empty() ? "" : "?" + request.query), headers);
      if (!answer || answer->status != 200) std::exit(1);
    }
  });
  std::printf("texts_preview: %zu products, %zu shop reads, %d texts, %zu lines\n", five.size(), reads.size(),
              texts.at("texts").get<int>(), texts.at("lines").size());
  print("texts_preview, 5,000 products", texts_ms, "the shop's reads", raw_ms);
  return 0;
}
