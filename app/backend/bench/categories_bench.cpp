// Two previews at merchant scale, each beside the floor it cannot beat:
// - "category_preview" adding one category to 100,000 products, beside
//   `Store::snapshots` of the same ids (the cache read the preview needs);
// - "texts_preview" over 5,000 products, beside the time the fake shop takes
//   to serve the same ten text reads sent again raw, one after the other as
//   the preview sends them (the preview's shop part); the two take turns and
//   each figure is the median of its turns.
// The shop is the fake shop over loopback, the cache filled by a real full
// synchronisation. Run by hand on the release build; prints its figures.

#include <cstdio>
#include <string>
#include <vector>

#include "bench_backend.hpp"
#include "bench_stats.hpp"

namespace {

using namespace tavo_app_lib::bench;

int run() {
  Workspace workspace;
  tavo_app_lib::Backend& backend = *workspace.backend;

  tavo_fakeshop::FakeShop shop({.seed = "100000"});
  if (shop.start().has_value()) return 1;
  const std::string profile = open_profile(backend, shop);
  const auto sync_start = Clock::now();
  must(backend, "catalog_sync", {{"full", true}});
  std::printf("full synchronisation of the generated shop: %.0f ms\n", millis(Clock::now() - sync_start));

  std::vector<std::uint64_t> ids;
  shop.store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, product] : d.products) ids.push_back(id);
  });
  ids.resize(std::min<std::size_t>(ids.size(), 100'000));
  std::uint64_t category = 0;
  for (const Json& node : must(backend, "categories_list", Json::object())) {
    if (!node.at("isRoot").get<bool>() && node.at("parentId") != 0) category = node.at("id");
  }

  // ---- category_preview over 100,000 products ----
  const Json op = {{"mode", "add"}, {"categories", {category}}, {"defaultCategory", nullptr}};
  Json preview;
  const double preview_ms =
      best_of(3, [&] { preview = must(backend, "category_preview", {{"ids", ids}, {"op", op}}); });
  // The catalog cache the open shop uses, opened a second time beside it.
  tavo_store::OpenedStore opened = open_store(workspace.catalog_cache(profile));
  tavo_store::Store& store = opened.store;
  const double snapshots_ms = best_of(3, [&] {
    if (!store.snapshots(ids)) std::exit(1);
  });
  std::printf("category_preview: %zu products, %d changed, %zu lines\n", ids.size(), preview.at("changed").get<int>(),
              preview.at("lines").size());
  print("category_preview, one category to 100,000", preview_ms, "Store::snapshots", snapshots_ms);

  // ---- texts_preview over 5,000 products ----
  const auto five_end = ids.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(ids.size(), 5'000));
  const std::vector<std::uint64_t> five(ids.begin(), five_end);
  std::vector<int> langs;
  for (const Json& language : must(backend, "texts_languages", Json::object())) langs.push_back(language.at("id"));
  const Json text_op = {
      {"mode", "template"},
      {"fields", {"name", "metaTitle", "metaDescription"}},
      {"langs", langs},
      {"templates",
       Json::array({Json::array({"name", "{name}"}), Json::array({"metaTitle", "{name} - {manufacturer} | Boutique"}),
                    Json::array({"metaDescription", "{name} {manufacturer} à {price}."})})}};
  shop.clear_request_log();
  // Timed up to the answer's text, as the page receives it; read here after.
  // The first run logs the reads that the floor sends again. Then the
  // command and its floor take turns, so that both meet the same load, and
  // each figure is the median of its runs.
  const Json texts_args = {{"ids", five}, {"op", text_op}};
  const Json texts = Json::parse(must_text(backend, "texts_preview", texts_args));
  const auto reads = one_run_reads(shop, "tavo_texts", 1);
  Replay replay(shop.url(), reads.front());
  constexpr int kTurns = 9;
  std::vector<double> texts_ms;
  std::vector<double> raw_ms;
  auto timed = [](auto body) {
    const auto start = Clock::now();
    body();
    return millis(Clock::now() - start);
  };
  for (int i = 0; i < kTurns; ++i) {
    texts_ms.push_back(timed([&] { must_text(backend, "texts_preview", texts_args); }));
    raw_ms.push_back(timed([&] {
      for (const auto& request : reads) replay.get(request);
    }));
  }
  std::printf(
      "texts_preview: %zu products, %zu shop reads sent one after the other, %d texts, %zu lines; medians of %d "
      "turns\n",
      five.size(), reads.size(), texts.at("texts").get<int>(), texts.at("lines").size(), kTurns);
  using tavo_base::bench::median;
  print("texts_preview, 5,000 products", median(texts_ms), "the shop's reads", median(raw_ms));
  return 0;
}

}  // namespace

int main() { return run_main("categories_bench", run); }
