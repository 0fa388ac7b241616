// Combination generation at merchant scale, each figure beside the floor it
// is measured against in the same run:
// - "combinations_generate" over 10 × 10 × 10 chosen values, without and with
//   an EAN-13 prefix, beside the fake shop serving the same combinations read
//   posted raw (the command's shop part);
// - the pure generation alone at 1,000, 10,000 and 100,000 candidates, with
//   the size of the answer it would make;
// - on 100,000 cached products, 500 drafts under a prefix whose first 1,000
//   numbers are cached: the EAN work (what the prefix adds to the call, from
//   calls made in pairs) beside one `Store::ean_used_by` scan and one read of
//   the cache's EAN column.
// The shop is the fake shop over loopback, the cache filled by a real full
// synchronisation. Run by hand on the release build; prints its figures.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_backend.hpp"
#include "bench_stats.hpp"
#include "combos/combos.hpp"
#include "tavo_core/combos.hpp"
#include "tavo_store/sqlite.hpp"

namespace {

using namespace tavo_app_lib::bench;

// The labels here run longer than the other benchmarks', the times shorter: to the microsecond.
constexpr Layout kLayout{.width = 52, .decimals = 3};
// Pairs of calls, with and without an EAN prefix.
constexpr int kPairs = 41;

// Three groups of ten values: sizes, colours and a third axis.
std::vector<tavo_fakeshop::AttributeGroup> large_groups() {
  std::vector<tavo_fakeshop::AttributeGroup> groups;
  tavo_fakeshop::Id value = 1;
  for (const char* name : {"Taille", "Couleur", "Matière"}) {
    tavo_fakeshop::AttributeGroup group{groups.size() + 1, name, false, {}};
    for (int i = 0; i < 10; ++i) group.values.push_back({value++, std::string(name) + " n°" + std::to_string(i), ""});
    groups.push_back(std::move(group));
  }
  return groups;
}

void pure_generation(std::uint64_t per_axis_a, std::uint64_t per_axis_b, std::uint64_t per_axis_c) {
  std::vector<tavo_core::combos::ChoiceGroup> choices(3);
  const char* names[] = {"Taille", "Couleur", "Matière"};
  const std::uint64_t sizes[] = {per_axis_a, per_axis_b, per_axis_c};
  std::uint64_t id = 1;
  for (int g = 0; g < 3; ++g) {
    choices[g].name = names[g];
    for (std::uint64_t i = 0; i < sizes[g]; ++i) choices[g].values.push_back({id++, "Valeur " + std::to_string(i)});
  }
  const std::vector<std::vector<std::uint64_t>> existing = {{1, per_axis_a + 1, per_axis_a + per_axis_b + 1}};
  std::vector<tavo_core::combos::Generated> out;
  const double ms = best_of(
      3, [&] { out = tavo_core::combos::generate(choices, existing, "{ref}-{Taille}-{Couleur}-{Matière}", "TSHIRT"); });
  std::vector<tavo_app_lib::combos::Draft> drafts;
  drafts.reserve(out.size());
  for (auto& g : out) drafts.push_back({g.attribute_ids, g.label, g.reference, "", "0", 0, false});
  const std::size_t bytes = tavo_base::json::write(drafts).size();
  std::printf("generate alone, %7llu candidates: %9.2f ms, answer %6.2f MB (%.2f ms and %.2f MB per 1,000)\n",
              static_cast<unsigned long long>(per_axis_a) * per_axis_b * per_axis_c, ms,
              static_cast<double>(bytes) / 1e6, ms * 1000.0 / static_cast<double>(out.size()),
              static_cast<double>(bytes) / 1e3 / static_cast<double>(out.size()));
}

// The same call with and without the prefix, in pairs made one right after
// the other (which goes first alternates), and the median of each and of the
// pairs' differences. The EAN work is a fraction of a millisecond, below the
// spread of the call itself: told apart from two separate best timings, it
// came out as that spread, below zero as often as above.
struct PairedTimes {
  double with_ms = 0;
  double without_ms = 0;
  double added_ms = 0;
};

template <typename With, typename Without>
PairedTimes paired(int pairs, With with, Without without) {
  std::vector<double> withs;
  std::vector<double> withouts;
  std::vector<double> added;
  auto timed = [](auto& call) {
    const auto start = Clock::now();
    call();
    return millis(Clock::now() - start);
  };
  for (int i = 0; i < pairs; ++i) {
    double with_ms = 0;
    double without_ms = 0;
    if (i % 2 == 0) {
      with_ms = timed(with);
      without_ms = timed(without);
    } else {
      without_ms = timed(without);
      with_ms = timed(with);
    }
    withs.push_back(with_ms);
    withouts.push_back(without_ms);
    added.push_back(with_ms - without_ms);
  }
  using tavo_base::bench::median;
  return {median(std::move(withs)), median(std::move(withouts)), median(std::move(added))};
}

// Clears the seeded combinations, stages the large groups and caches the first
// 1,000 numbers under the prefix; answers the first product's id.
std::uint64_t stage_shop(tavo_fakeshop::FakeShop& shop, const std::string& taken_prefix) {
  std::uint64_t product = 0;
  shop.store().with([&](tavo_fakeshop::ShopData& d) {
    d.attribute_groups = large_groups();
    std::uint64_t counter = 0;
    for (auto& [id, p] : d.products) {
      if (product == 0) product = id;
      p.combinations.clear();
      if (counter < 1000) p.ean13 = *tavo_core::combos::ean13(taken_prefix, ++counter);
    }
  });
  return product;
}

// The two floors read straight from the cache, beside the EAN work measured.
int cache_reads(const std::filesystem::path& cache, const std::string& taken_prefix, const PairedTimes& calls) {
  auto opened = tavo_store::Store::open(cache);
  if (!opened) return 1;
  const double scan_ms = best_of(3, [&] {
    if (!opened->store.ean_used_by("2001234500000", {})) std::exit(1);
  });
  auto db = tavo_store::sqlite::Database::open(cache);
  if (!db) return 1;
  std::size_t codes = 0;
  const double column_ms = best_of(3, [&] {
    auto stmt = db->prepare("SELECT ean13 FROM products");
    if (!stmt) std::exit(1);
    codes = 0;
    for (;;) {
      auto row = stmt->step();
      if (!row || !*row) break;
      codes += stmt->column_text_view(0)->empty() ? 0 : 1;
    }
  });
  std::printf(
      "500 drafts under %s (first 1,000 numbers cached, %zu cached codes): medians of %d pairs, %.2f ms with, "
      "%.2f ms without\n",
      taken_prefix.c_str(), codes, kPairs, calls.with_ms, calls.without_ms);
  print("EAN work for 500 drafts", calls.added_ms, "one EAN column read", column_ms, kLayout);
  print("one ean_used_by scan", scan_ms, "one EAN column read", column_ms, kLayout);
  return 0;
}

int run() {
  pure_generation(10, 10, 10);
  pure_generation(10, 100, 10);
  pure_generation(100, 100, 10);

  Workspace workspace;
  tavo_app_lib::Backend& backend = *workspace.backend;

  tavo_fakeshop::FakeShop shop({.seed = "100000"});
  if (shop.start().has_value()) return 1;
  // The first 1,000 numbers under the prefix belong to cached products.
  const std::string taken_prefix = "20012345";
  const std::uint64_t product = stage_shop(shop, taken_prefix);
  const std::string profile = open_profile(backend, shop);
  must(backend, "catalog_sync", {{"full", true}});

  Json all_values = Json::array();
  for (int id = 1; id <= 30; ++id) all_values.push_back(id);
  auto generate = [&](const Json& values, const Json& prefix) {
    return must(backend, "combinations_generate",
                {{"productId", product},
                 {"values", values},
                 {"template", "{ref}-{Taille}-{Couleur}-{Matière}"},
                 {"quantity", 0},
                 {"eanPrefix", prefix}});
  };

  // ---- 10 × 10 × 10 through the command ----
  shop.clear_request_log();
  Json drafts;
  const double plain_ms = best_of(3, [&] { drafts = generate(all_values, nullptr); });
  const double numbered_ms = best_of(3, [&] { drafts = generate(all_values, "37601234"); });
  const auto reads = shop.request_log();
  Replay replay(shop.url(), reads.front());
  const double raw_ms = best_of(3, [&] { replay.get(reads.front()); });
  std::printf("combinations_generate: %zu drafts, answer %.2f MB\n", drafts.size(),
              static_cast<double>(drafts.dump().size()) / 1e6);
  print("combinations_generate, 10 x 10 x 10, no prefix", plain_ms, "the shop's read", raw_ms, kLayout);
  print("combinations_generate, 10 x 10 x 10, with a prefix", numbered_ms, "the shop's read", raw_ms, kLayout);

  // ---- 500 drafts under a prefix with its first 1,000 numbers cached ----
  Json five_hundred = Json::array();
  for (int id = 1; id <= 25; ++id) five_hundred.push_back(id);
  Json numbered;
  const PairedTimes calls = paired(
      kPairs, [&] { numbered = generate(five_hundred, taken_prefix); },
      [&] { drafts = generate(five_hundred, nullptr); });
  drafts = std::move(numbered);
  const auto first_free = tavo_core::combos::ean13(taken_prefix, 1001);
  if (!first_free || drafts.size() != 500 || drafts[0].at("ean13") != *first_free) {
    std::fprintf(stderr, "unexpected drafts under the taken prefix\n");
    return 1;
  }
  return cache_reads(workspace.catalog_cache(profile), taken_prefix, calls);
}

}  // namespace

int main() { return run_main("combos_bench", run); }
