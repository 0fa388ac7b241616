// The hot paths of a catalogue sync: price with tax for every row, and the
// selection totals. Prints time per row; run by hand.

#include "tavo_base/decimal.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using tavo_base::Decimal;

constexpr int kRows = 100'000;

// Row i is i modulo 5000, a point and five decimals. Adding 100000 and dropping the leading 1 pads
// i with zeros, so row 7 is "7.00007" and row 5042 is "42.05042"; each price has scale 5.
std::vector<Decimal> prices() {
  std::vector<Decimal> out;
  out.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    out.push_back(*Decimal::parse(std::to_string(i % 5000) + "." + std::to_string(100000 + i % 900000).substr(1)));
  }
  return out;
}

void PriceWithTax(benchmark::State& state) {
  const auto rows = prices();
  const Decimal hundred = Decimal::from_int(100);
  // Multiplying by 105.5 and dividing by 100 adds 5.5 % tax. Row 7 gives 738.507385, then
  // 7.38507385, which rescale(6) rounds half-even to 7.385074.
  const Decimal factor = hundred + *Decimal::parse("5.5");
  for (auto _ : state) {
    for (const auto& price : rows) benchmark::DoNotOptimize((price * factor / hundred).rescale(6));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PriceWithTax)->Unit(benchmark::kMillisecond);

void SumAndAverage(benchmark::State& state) {
  const auto rows = prices();
  for (auto _ : state) {
    Decimal sum;
    for (const auto& price : rows) sum = sum + price;
    // One division and one rounding follow the 100,000 additions of a pass.
    benchmark::DoNotOptimize((sum / Decimal::from_int(kRows)).round(2));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(SumAndAverage)->Unit(benchmark::kMillisecond);

void ParseAndPrint(benchmark::State& state) {
  // The texts are built before the timed loop, so this first printing is not counted.
  std::vector<std::string> texts;
  for (const auto& price : prices()) texts.push_back(price.to_string());
  for (auto _ : state) {
    for (const auto& text : texts) benchmark::DoNotOptimize(Decimal::parse(text)->to_string());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(ParseAndPrint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
