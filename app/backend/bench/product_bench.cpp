// The catalog export and the cell-edit preview at merchant scale, each
// beside the floor it cannot beat:
// - "catalog_export" of every column of 100,000 products, beside
//   `Store::query_all` of the same query (the cache read the export needs);
// - "cells_preview" of 1,000 pasted EAN-13 codes, beside one bare read of
//   the whole EAN column (what checking every code against every product
//   costs at the least, done once).
// The shop is the fake shop over loopback, the cache filled by a real full
// synchronisation. Run by hand on the release build; prints its figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bare_catalog.hpp"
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

int run() {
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
  must(*backend, "catalog_sync", {{"full", true}});
  const std::filesystem::path cache = host->data_dir() / "cache" / (profile + ".db");
  auto opened = tavo_store::Store::open(cache);
  if (!opened) {
    std::fprintf(stderr, "catalog cache: %s\n", opened.error().debug().c_str());
    return 1;
  }
  tavo_store::Store& store = opened->store;

  // ---- catalog_export of every column ----
  const Json query = {{"offset", 0}, {"limit", 200}};
  const Json columns = {"id",     "reference", "name",  "category", "price", "priceTtc", "wholesalePrice",
                        "margin", "quantity",  "ean13", "active"};
  std::string path;
  const double export_ms = best_of(3, [&] {
    path = must(*backend, "catalog_export", {{"query", query}, {"ids", Json::array()}, {"columns", columns}});
  });
  tavo_store::GridQuery all;
  std::uint64_t rows = 0;
  const double query_ms = best_of(3, [&] {
    auto page = store.query_all(all);
    if (!page) std::exit(1);
    rows = page->rows.size();
  });
  std::printf("catalog_export: %llu rows, %ju bytes\n", static_cast<unsigned long long>(rows),
              static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
  print("catalog_export, every column of 100,000", export_ms, "Store::query_all", query_ms);

  // ---- cells_preview of 1,000 pasted EANs ----
  std::vector<std::uint64_t> ids;
  shop.store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, product] : d.products) ids.push_back(id);
  });
  Json edits = Json::array();
  for (std::size_t i = 0; i < 1'000 && i < ids.size(); ++i) {
    char code[14];
    std::snprintf(code, sizeof code, "299%010zu", i);
    edits.push_back({{"id", ids[i * 7 % ids.size()]}, {"column", "ean13"}, {"value", code}});
  }
  Json preview;
  const double cells_ms = best_of(3, [&] { preview = must(*backend, "cells_preview", {{"edits", edits}}); });
  tavo_store::bench::Bare bare(cache);
  const double column_ms = best_of(3, [&] { bare.run("SELECT ean13 FROM products", {}); });
  std::printf("cells_preview: %zu edits, %d changed, %d refused\n", edits.size(), preview.at("changed").get<int>(),
              preview.at("errors").get<int>());
  print("cells_preview, 1,000 pasted EAN-13", cells_ms, "one read of the EAN column", column_ms);
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}
