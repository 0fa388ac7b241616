// Reading a shop answer of 1000 product-like records (about 1 MB) from text:
// the typed reader beside plain nlohmann parsing of the same input.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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
    p.price = *Decimal::parse(std::to_string(10 + i % 90) + ".90");
    p.wholesale_price = *Decimal::parse(std::to_string(4 + i % 40) + ".125000");
    p.tax_rate = *Decimal::parse("20.000");
    p.quantity = static_cast<std::int64_t>(i % 7) - 2;
    p.active = i % 3 != 0;
    p.category_ids = {2, 10 + i % 5, 100 + i % 17};
    if (i % 2) p.manufacturer = "Fabricant " + std::to_string(i % 11);
    p.date_upd = "2025-03-0" + std::to_string(1 + i % 9) + " 12:34:56";
    products.push_back(std::move(p));
  }
  return json::write(products);
}

const std::string& input() {
  static const std::string text = make_input();
  return text;
}

void TypedReader(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    auto products = json::read_text<std::vector<Product>>(text);
    if (!products || products->size() != 1000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(products);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseOnly(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    auto doc = json::Document::parse(text, false);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void NlohmannParse(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Write(benchmark::State& state) {
  auto products = *json::read_text<std::vector<Product>>(input());
  for (auto _ : state) {
    auto text = json::write(products);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input().size()));
}

BENCHMARK(TypedReader)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->Unit(benchmark::kMillisecond);

}  // namespace bench

BENCHMARK_MAIN();
