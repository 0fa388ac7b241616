// A supplier's price list at merchant scale: "import_open" then
// "import_preview" of a 200,000-row Windows-1252 CSV (reference, price with
// tax, stock, brand, category paths), every reference known to a cache of
// 200,000 products, beside the floor it cannot beat: one plain pass over the
// same bytes splitting rows and cells, with one prepared
// `SELECT … WHERE reference = ?` per row on the same cache file.
// The shop is the fake shop over loopback, the cache filled by a real full
// synchronisation. Run by hand on the release build; prints its figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bare_catalog.hpp"
#include "bench_backend.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_base/base64.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "test_host.hpp"

namespace {

using namespace tavo_app_lib::bench;
using tavo_app_lib::testing::call;

constexpr std::size_t kRows = 200'000;

// The price list as a supplier's spreadsheet saves it: Windows-1252 (the
// brands and category names carry "É", "é", "ê"), ";" between cells,
// decimal commas, CR LF line ends.
std::string price_list(const std::vector<std::string>& references) {
  static const char* const kBrands[] = {"Dupont & Fils",
                                        "L'Atelier \xC9"
                                        "co",
                                        "Maison \"Belle \xC9poque\""};
  static const char* const kPaths[] = {"Maison > Cuisine", "Maison > Cuisine|Jardin > Cuisine", "Jardin",
                                       "V\xEAtements > T-shirts & Polos", "Maison|V\xEAtements"};
  std::string text =
      "R\xE9"
      "f\xE9rence;Prix TTC;Stock;Marque;Cat\xE9gories\r\n";
  for (std::size_t i = 0; i < references.size(); ++i) {
    // A cell holding a quote is quoted, its quotes doubled.
    std::string brand_cell;
    for (const char c : std::string_view(kBrands[i % 3]))
      brand_cell += c == '"' ? std::string("\"\"") : std::string(1, c);
    if (brand_cell.size() != std::string_view(kBrands[i % 3]).size()) brand_cell = '"' + brand_cell + '"';
    text += references[i] + ";" + std::to_string(10 + (i % 90)) + "," + std::to_string(10 + (i % 89)) + ";" +
            std::to_string(i % 120) + ";" + brand_cell + ";" + kPaths[i % 5] + "\r\n";
  }
  return text;
}

// The floor: one pass over the bytes that splits rows at line ends and
// cells at ";", and looks each row's first cell up in the cache's
// reference index with one prepared statement.
std::size_t floor_pass(tavo_store::bench::Bare& bare, std::string_view text) {
  sqlite3_stmt* find = bare.statement("SELECT id, price, quantity FROM products WHERE reference = ?1");
  std::size_t found = 0;
  std::size_t cells = 0;
  std::size_t start = text.find('\n') + 1;  // the header line
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const std::size_t cut = line.find(';');
    const std::string_view reference = line.substr(0, cut);
    cells += static_cast<std::size_t>(std::ranges::count(line, ';')) + 1;
    sqlite3_bind_text(find, 1, reference.data(), static_cast<int>(reference.size()), SQLITE_STATIC);
    if (sqlite3_step(find) == SQLITE_ROW) ++found;
    sqlite3_reset(find);
    start = end + 1;
  }
  return cells == 0 ? 0 : found;
}

int run() {
  tavo_app_lib::testing::TempDir dir;
  auto host = std::make_shared<tavo_app_lib::testing::TestHost>(dir.path());
  auto started = tavo_app_lib::Backend::start(host);
  if (!started) return 1;
  std::unique_ptr<tavo_app_lib::Backend> backend = std::move(*started);

  tavo_fakeshop::FakeShop shop({.seed = std::to_string(kRows)});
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
  const std::filesystem::path cache = host->data_dir() / "cache" / (profile + ".db");

  std::vector<std::string> references;
  shop.store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, product] : d.products)
      if (product.reference.starts_with("GEN-")) references.push_back(product.reference);
  });
  if (references.size() > kRows) references.resize(kRows);
  // Shuffled as a supplier's own order would be, not the cache's.
  for (std::size_t i = 0; i + 1 < references.size(); i += 2)
    std::swap(references[i], references[references.size() - 1 - i]);
  const std::string text = price_list(references);
  const std::string data = tavo_base::base64::encode(text);

  const Json options = {{"mapping", {"reference", "priceTtc", "quantity", "manufacturer", "categories"}},
                        {"key", "reference"},
                        {"create", false}};
  // The requests are written beforehand and the answers read afterwards:
  // the figure is the back end's, not the JSON work of this caller.
  const std::string open_request = Json{{"name", "tarif.csv"}, {"data", data}}.dump();
  const std::string preview_request = Json{{"options", options}}.dump();
  tavo_app_lib::Reply opened;
  tavo_app_lib::Reply preview;
  double open_ms = 0;
  double import_ms = 1e300;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    opened = call(*backend, "import_open", open_request);
    const auto open_end = Clock::now();
    preview = call(*backend, "import_preview", preview_request);
    if (!opened.ok || !preview.ok) {
      std::fprintf(stderr, "%s\n%s\n", opened.json.substr(0, 300).c_str(), preview.json.substr(0, 300).c_str());
      return 1;
    }
    if (const double ms = millis(Clock::now() - start); ms < import_ms) {
      import_ms = ms;
      open_ms = millis(open_end - start);
    }
  }
  tavo_store::bench::Bare bare(cache);
  std::size_t found = 0;
  const double floor_ms = best_of(3, [&] { found = floor_pass(bare, text); });

  const Json counts = Json::parse(preview.json).at("counts");
  std::printf("import of %zu rows (%.1f MiB, %s): %d updates, %d unchanged, %d missing, %d errors; floor found %zu\n",
              references.size(), static_cast<double>(text.size()) / (1 << 20),
              Json::parse(opened.json).at("encoding").get<std::string>().c_str(), counts.at("update").get<int>(),
              counts.at("unchanged").get<int>(), counts.at("missing").get<int>(), counts.at("error").get<int>(), found);
  std::printf("of which import_open %.1f ms, import_preview %.1f ms\n", open_ms, import_ms - open_ms);
  print("import_open + import_preview, 200,000 rows", import_ms, "CSV pass + lookup per row", floor_ms);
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
