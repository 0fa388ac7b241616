// Reading and writing a shop answer of 1000 product-like records (about
// 1 MB of text), each figure beside its floor measured in the same run:
//   - reading: one pass over the same bytes that finds every string and
//     every structural character, building nothing (no reader can read less);
//   - writing: the same one pass over the bytes written (a writer looks at
//     every byte of its strings at the least, to escape them).
// nlohmann's parser is timed on the same input as a comparison, not a floor.
// Medians of interleaved runs. Run by hand in a release build.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_stats.hpp"
#include "tavo_base/json.hpp"

namespace json = tavo_base::json;
using tavo_base::Decimal;

namespace bench {

struct Product {
  std::uint64_t id = 0;
  std::string reference;
  std::string ean13;
  std::string name;
  std::string description;
  Decimal price;
  Decimal wholesale_price;
  Decimal tax_rate;
  std::int64_t quantity = 0;
  bool active = false;
  std::vector<std::uint64_t> category_ids;
  std::optional<std::string> manufacturer;
  std::string date_upd;
};

const json::Kind& tavo_json_kind(const Product*) {
  static const json::Record<Product> kind{"Product",
                                          json::field("id", &Product::id),
                                          json::field("reference", &Product::reference),
                                          json::field("ean13", &Product::ean13),
                                          json::field("name", &Product::name),
                                          json::field("description", &Product::description),
                                          json::field("price", &Product::price),
                                          json::field("wholesalePrice", &Product::wholesale_price),
                                          json::field("taxRate", &Product::tax_rate),
                                          json::field("quantity", &Product::quantity),
                                          json::field("active", &Product::active),
                                          json::field("categoryIds", &Product::category_ids),
                                          json::field("manufacturer", &Product::manufacturer),
                                          json::field("dateUpd", &Product::date_upd)};
  return kind;
}

std::string make_input() {
  std::vector<Product> products;
  for (std::uint64_t i = 1; i <= 1000; ++i) {
    Product p;
    p.id = i;
    p.reference = "REF-" + std::to_string(100000 + i);
    p.ean13 = std::to_string(3760000000000 + i);
    p.name = "Chaussure de randonnée légère \"Trek\" n°" + std::to_string(i);
    p.description.clear();
    for (int k = 0; k < 9; ++k) p.description += "Tige en cuir pleine fleur, semelle Vibram® et doublure respirante. ";
    p.description += "\n<p>Entretien : brosser après usage.</p>";
    p.price = *Decimal::parse(std::to_string(10 + (i % 90)) + ".90");
    p.wholesale_price = *Decimal::parse(std::to_string(4 + (i % 40)) + ".125000");
    p.tax_rate = *Decimal::parse("20.000");
    p.quantity = static_cast<std::int64_t>(i % 7) - 2;
    p.active = i % 3 != 0;
    p.category_ids = {2, 10 + (i % 5), 100 + (i % 17)};
    if (i % 2) p.manufacturer = "Fabricant " + std::to_string(i % 11);
    p.date_upd = "2025-03-0" + std::to_string(1 + (i % 9)) + " 12:34:56";
    products.push_back(std::move(p));
  }
  return json::write(products);
}

const std::string& input() {
  static const std::string text = make_input();
  return text;
}

// The least a reader of JSON text does: look at every byte once, telling
// strings (and their escapes) from the structure around them.
std::size_t scan_once(std::string_view text) {
  std::size_t structural = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      ++structural;
    } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') {
      ++structural;
    }
  }
  return structural;
}

using Clock = std::chrono::steady_clock;

double median_ms(const std::function<void()>& work, int runs) {
  std::vector<double> ms;
  work();
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return tavo_base::bench::median(std::move(ms));
}

volatile std::size_t sink = 0;

void line(const char* name, double figure, double floor, const char* floor_name) {
  std::printf("  %-34s %8.3f ms   %-28s %8.3f ms   ratio %5.2f\n", name, figure, floor_name, floor, figure / floor);
}

}  // namespace bench

int main() {
  using namespace bench;
  const std::string& text = input();
  constexpr int kRuns = 41;
  std::printf("JSON of 1000 product records, %.2f MB; medians of %d runs\n", static_cast<double>(text.size()) / 1e6,
              kRuns);

  const double floor_read = median_ms([&] { sink = sink + scan_once(text); }, kRuns);
  const double typed = median_ms(
      [&] {
        auto products = json::read_text<std::vector<Product>>(text);
        if (!products || products->size() != 1000) std::abort();
        sink = sink + products->size();
      },
      kRuns);
  const double parse_only = median_ms(
      [&] {
        auto doc = json::Document::parse(text, false);
        if (!doc) std::abort();
        sink = sink + 1;
      },
      kRuns);
  const double nlohmann_parse = median_ms([&] { sink = sink + nlohmann::json::parse(text).size(); }, kRuns);
  line("typed reader (text to records)", typed, floor_read, "floor: one pass over bytes");
  line("parse only (text to document)", parse_only, floor_read, "floor: one pass over bytes");
  line("nlohmann::json::parse", nlohmann_parse, floor_read, "comparison, same floor");

  const auto products = *json::read_text<std::vector<Product>>(text);
  const std::string written = json::write(products);
  const double write = median_ms([&] { sink = sink + json::write(products).size(); }, kRuns);
  const double floor_write = median_ms([&] { sink = sink + scan_once(written); }, kRuns);
  line("writer (records to text)", write, floor_write, "floor: one pass over bytes");
  return 0;
}
