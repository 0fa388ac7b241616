// The catalog export and the cell-edit preview at merchant scale, each
// beside the floor it cannot beat:
// - "catalog_export" of every column of 100,000 products, beside
//   `Store::query_all` of the same query (the cache read the export needs);
// - "cells_preview" of 1,000 pasted EAN-13 codes, beside one bare read of
//   the whole EAN column (what checking every code against every product
//   costs at the least, done once).
// The shop is the fake shop over loopback, the cache filled by a real full
// synchronisation. Run by hand on the release build; prints its figures.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_catalog.hpp"
#include "bench_backend.hpp"

namespace {

using namespace tavo_app_lib::bench;

int run() {
  Workspace workspace;
  tavo_app_lib::Backend& backend = *workspace.backend;

  tavo_fakeshop::FakeShop shop({.seed = "100000"});
  if (shop.start().has_value()) return 1;
  const std::string profile = open_profile(backend, shop);
  must(backend, "catalog_sync", {{"full", true}});
  const std::filesystem::path cache = workspace.catalog_cache(profile);
  tavo_store::OpenedStore opened = open_store(cache);
  tavo_store::Store& store = opened.store;

  // ---- catalog_export of every column ----
  const Json query = {{"offset", 0}, {"limit", 200}};
  const Json columns = {"id",     "reference", "name",  "category", "price", "priceTtc", "wholesalePrice",
                        "margin", "quantity",  "ean13", "active"};
  std::string path;
  const double export_ms = best_of(3, [&] {
    path = must(backend, "catalog_export", {{"query", query}, {"ids", Json::array()}, {"columns", columns}});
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
  const double cells_ms = best_of(3, [&] { preview = must(backend, "cells_preview", {{"edits", edits}}); });
  tavo_store::bench::Bare bare(cache);
  const double column_ms = best_of(3, [&] { bare.run("SELECT ean13 FROM products", {}); });
  std::printf("cells_preview: %zu edits, %d changed, %d refused\n", edits.size(), preview.at("changed").get<int>(),
              preview.at("errors").get<int>());
  print("cells_preview, 1,000 pasted EAN-13", cells_ms, "one read of the EAN column", column_ms);
  return 0;
}

}  // namespace

int main() { return run_main("product_bench", run); }
