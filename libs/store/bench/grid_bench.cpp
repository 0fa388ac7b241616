// The catalog cache at the size of large shops (100,000 and 300,000
// products): each figure of the cache beside its floor, measured in the same
// run on the same file, and their ratio.
//
//   writes  the rebuild of a full synchronisation (pages of 1000, then the
//           indexes) against bare inserts into bare tables with every index
//           built once at the end; the write-back of 10,000 price changes
//           (the bulk apply's refresh) against a bare UPDATE of the three
//           price columns of the same rows;
//   grid    every read of the grid through Store against its bare SQL, the
//           very statements the store runs, prepared once and stepped on a
//           second connection with the same page cache, columns read in
//           place, except that a deep window and the positions are
//           measured against the bare statements that step over every row
//           before them (the store reads them from the query's kept order).
//           A window reuses its query's count and kept order; a new query
//           (after a write) counts and reads again.
//
// Medians of interleaved runs. Run by hand in a release build; an argument
// limits the sizes ("100000").

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bare_catalog.hpp"
#include "bench_stats.hpp"
#include "tavo_store/filter.hpp"
#include "tavo_store/grid_sql.hpp"
#include "tavo_store/store.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavo_base::Decimal;
using tavo_store::GridQuery;
using tavo_store::NamedValue;
using tavo_store::ProductRow;
using tavo_store::Store;
using tavo_store::bench::Bare;
using tavo_store::bench::bare_rebuild;
using tavo_store::bench::check;

constexpr std::size_t kPage = 1000;
constexpr std::uint64_t kWindow = 200;

const char* const kNouns[] = {"Chaise", "Table", "Lampe",   "Fauteuil", "Bureau", "Étagère", "Coussin", "Tapis",
                              "Miroir", "Vase",  "Horloge", "Banc",     "Buffet", "Commode", "Pouf",    "Rideau"};
const char* const kAdjectives[] = {"chêne",      "noyer",      "métal",  "rotin",   "velours",
                                   "lin",        "verre",      "marbre", "pliante", "vintage",
                                   "scandinave", "industriel", "bleu",   "gris",    "doré"};

// An amount given in millionths, as the generated catalogue writes prices.
Decimal millionths(std::uint64_t value) {
  auto amount = Decimal::from_parts(Decimal::Mantissa{value}, 6, false);
  if (!amount) {
    std::fprintf(stderr, "grid bench: no amount of %llu millionths\n", static_cast<unsigned long long>(value));
    std::exit(1);
  }
  return *amount;
}

std::vector<ProductRow> generate(std::uint64_t count) {
  std::mt19937_64 random(42);
  std::vector<ProductRow> rows;
  rows.reserve(count);
  for (std::uint64_t id = 1; id <= count; ++id) {
    ProductRow row;
    row.id = id;
    row.reference = "REF-" + std::to_string(100000 + id);
    row.name = std::string(kNouns[random() % std::size(kNouns)]) + " " +
               kAdjectives[random() % std::size(kAdjectives)] + " " + std::to_string(random() % 1000);
    row.category_id = 2 + random() % 200;
    row.category = "Catégorie " + std::to_string(row.category_id);
    const std::uint64_t cents = 100 + (random() % 200000);
    row.price = millionths(cents * 10000);
    row.wholesale_price = millionths(cents * 6000);
    row.tax_rate = *Decimal::parse(random() % 4 == 0 ? "5.500" : "20.000");
    row.quantity = static_cast<std::int64_t>(random() % 120) - 10;
    row.ean13 = random() % 5 == 0 ? "" : std::to_string(3760000000000ULL + id);
    row.weight = *Decimal::parse("0.750000");
    row.active = random() % 10 != 0;
    row.date_upd = "2024-05-01 10:00:00";
    row.image_id = id * 3;
    row.category_ids = {row.category_id, 2 + (random() % 200)};
    rows.push_back(std::move(row));
  }
  return rows;
}

template <typename T>
T must(std::expected<T, tavo_core::AppError> result) {
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().display().c_str());
    std::exit(1);
  }
  return std::move(*result);
}

void must(std::expected<void, tavo_core::AppError> result) {
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().display().c_str());
    std::exit(1);
  }
}

using tavo_base::bench::median;
using tavo_base::bench::millis;

template <typename F>
double time_ms(F&& work) {
  const auto start = Clock::now();
  work();
  return millis(Clock::now() - start);
}

// Runs the figure and its floor alternately, so that both meet the same
// load, and prints their medians and ratio.
// `before` runs untimed ahead of each run, told whether the figure's run
// comes next.
void compare(const char* name, int runs, const std::function<void()>& app, const std::function<void()>& floor,
             const std::function<void(bool)>& before = {}) {
  app();
  floor();
  std::vector<double> app_ms;
  std::vector<double> floor_ms;
  for (int i = 0; i < runs; ++i) {
    if (before) before(true);
    app_ms.push_back(time_ms(app));
    if (before) before(false);
    floor_ms.push_back(time_ms(floor));
  }
  const double a = median(app_ms);
  const double f = median(floor_ms);
  std::printf("  %-46s %10.3f ms   floor %10.3f ms   ratio %5.2f\n", name, a, f, a / f);
  std::fflush(stdout);
}

std::vector<NamedValue> with_window(std::vector<NamedValue> params, std::uint64_t offset, std::uint64_t limit) {
  params.push_back({":limit", static_cast<std::int64_t>(limit)});
  params.push_back({":offset", static_cast<std::int64_t>(offset)});
  return params;
}

void run_size(const fs::path& dir, std::uint64_t count) {
  std::printf("\n%llu products\n", static_cast<unsigned long long>(count));
  const std::vector<ProductRow> rows = generate(count);
  const fs::path path = dir / ("shop-" + std::to_string(count) + ".db");
  auto store = must(Store::open(path)).store;

  const int write_runs = count > 150'000 ? 3 : 5;
  compare(
      "rebuild (pages of 1000, indexes, swap)", write_runs,
      [&] {
        auto rebuild = must(store.begin_rebuild());
        for (std::size_t start = 0; start < rows.size(); start += kPage) {
          must(rebuild.insert_page(std::span(rows).subspan(start, std::min(kPage, rows.size() - start))));
        }
        must(std::move(rebuild).finish(store, 1, "0"));
      },
      [&] { bare_rebuild(dir, rows, kPage); });
  std::printf("  cache file %.1f MiB\n", static_cast<double>(fs::file_size(path)) / (1 << 20));

  // 10,000 price changes written back in batches of 500, as a bulk apply's
  // answers bring them; each run moves the prices again.
  {
    std::vector<ProductRow> changed(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(10'000, std::ssize(rows)));
    Bare bare(path);
    sqlite3_stmt* update = bare.statement("UPDATE products SET price = ?2, price_ttc = ?3, margin = ?4 WHERE id = ?1");
    int round = 0;
    const Decimal hundred = Decimal::from_int(100);
    compare(
        "bulk refresh, 10,000 price changes, 20 batches", 5,
        [&] {
          ++round;
          for (auto& row : changed)
            row.price = millionths(1000000 + (static_cast<std::uint64_t>(round) * 10000) + (row.id % 7));
          for (std::size_t start = 0; start < changed.size(); start += 500) {
            must(store.apply_rows(
                std::span(changed).subspan(start, std::min<std::size_t>(500, changed.size() - start))));
          }
        },
        [&] {
          ++round;
          std::vector<std::array<std::string, 3>> texts;
          for (const auto& row : changed) {
            Decimal price = millionths(1000000 + (static_cast<std::uint64_t>(round) * 10000) + (row.id % 7));
            texts.push_back({price.to_string(), (price * (hundred + row.tax_rate) / hundred).rescale(6)->to_string(),
                             ((price - row.wholesale_price) * hundred / price).rescale(1)->to_string()});
          }
          for (std::size_t start = 0; start < changed.size(); start += 500) {
            bare.exec("BEGIN");
            for (std::size_t i = start; i < std::min(changed.size(), start + 500); ++i) {
              sqlite3_bind_int64(update, 1, static_cast<sqlite3_int64>(changed[i].id));
              for (int k = 0; k < 3; ++k) {
                sqlite3_bind_text(update, k + 2, texts[i][k].data(), static_cast<int>(texts[i][k].size()),
                                  SQLITE_STATIC);
              }
              check(sqlite3_step(update), bare.db(), "update");
              sqlite3_reset(update);
            }
            bare.exec("COMMIT");
          }
        });
  }

  Bare bare(path);
  const int runs = count > 150'000 ? 15 : 25;
  // Before each run of a new query, outside the timings, a write through the
  // other side's connection: the store counts again, and either side starts
  // from the page cache a change made elsewhere leaves it (SQLite drops it).
  int stamp = 0;
  auto forget_counts = [&](bool before_app) {
    const std::string value = std::to_string(++stamp);
    if (before_app) {
      bare.exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('bench', '" + value + "')");
    } else {
      must(store.set_state("bench", value));
    }
  };

  struct Read {
    const char* name;
    GridQuery query;
  };
  GridQuery price_filter{
      .conditions = {{"price", "gt", "100"}, {"quantity", "gte", "1"}}, .sort = "price", .desc = true};
  GridQuery counting = price_filter;
  counting.limit = 0;
  const std::uint64_t price_matches = must(store.query(counting)).total;
  const std::vector<Read> reads{
      {"first page", GridQuery{.offset = 0, .limit = kWindow}},
      {"page at N/2", GridQuery{.offset = count / 2, .limit = kWindow}},
      {"two-word search", GridQuery{.search = "chaise chê", .offset = 0, .limit = kWindow}},
      {"price > 100, stock >= 1, by price",
       [&] {
         GridQuery q = price_filter;
         q.limit = kWindow;
         return q;
       }()},
      {"  the same at half its rows",
       [&] {
         GridQuery q = price_filter;
         q.offset = price_matches / 2;
         q.limit = kWindow;
         return q;
       }()},
      {"sorted by name", GridQuery{.sort = "name", .offset = 0, .limit = kWindow}},
      {"stock at zero, by margin", GridQuery{.quick = "stockZero", .sort = "margin", .offset = 0, .limit = kWindow}},
  };
  for (const auto& read : reads) {
    const tavo_store::Filter filter = tavo_store::Filter::from(read.query);
    const auto params = filter.params();
    const std::string page = tavo_store::grid_sql::page(filter);
    const std::string counting = tavo_store::grid_sql::count(filter);
    const auto window = with_window(params, read.query.offset, read.query.limit);
    compare((std::string(read.name) + ", a window").c_str(), runs, [&] { must(store.query(read.query)); },
            [&] { bare.run(page, window); });
    compare((std::string(read.name) + ", a new query").c_str(), runs, [&] { must(store.query(read.query)); },
            [&] {
              bare.run(counting, params);
              bare.run(page, window);
            },
            forget_counts);
  }

  std::vector<std::uint64_t> selection;
  for (std::uint64_t id = 1; id <= count; id += count / 1000) selection.push_back(id);
  {
    const tavo_store::Filter filter = tavo_store::Filter::from(price_filter);
    const std::string sql = tavo_store::grid_sql::positions(filter);
    auto floor = [&] {
      bare.load("sel", selection);
      bare.run(sql, filter.params());
    };
    compare(
        "positions of 1,000 ids under the price filter", (runs / 2) + 1,
        [&] { must(store.positions(price_filter, selection)); }, floor);
    compare(
        "  the same, a new query", (runs / 2) + 1, [&] { must(store.positions(price_filter, selection)); }, floor,
        forget_counts);
  }
  {
    const GridQuery all{};
    const tavo_store::Filter filter = tavo_store::Filter::from(all);
    const std::string sql = tavo_store::grid_sql::selection(filter);
    std::vector<tavo_store::RowRange> everything{{0, count}};
    compare(
        "select all: ids and totals", 5, [&] { must(store.selection_at(all, everything, {})); },
        [&] { bare.run(sql, with_window(filter.params(), 0, count)); });
  }
  {
    const std::string tree =
        "SELECT c.id, c.parent_id, c.name, c.depth, c.position, c.active, c.is_root, (SELECT COUNT(*) FROM "
        "product_categories pc WHERE pc.category_id = c.id AND pc.product_id IN (SELECT id FROM temp.sel)), "
        "(SELECT COUNT(*) FROM product_categories pc WHERE pc.category_id = c.id) FROM categories c ORDER BY "
        "c.depth, c.position, c.id";
    compare(
        "category tree of 1,000 ids", (runs / 2) + 1, [&] { must(store.category_tree(selection)); },
        [&] {
          bare.load("sel", selection);
          bare.run(tree, {});
        });
  }
  if (bare.sink() == 42) std::printf(" ");
}

int run(int argc, char** argv) {
  std::vector<std::uint64_t> sizes{100'000, 300'000};
  if (argc > 1) sizes = {std::strtoull(argv[1], nullptr, 10)};
  fs::path dir = fs::temp_directory_path() / ("tavo-grid-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("catalog cache: each figure beside its floor in the same run (medians)\n");
  for (auto count : sizes) run_size(dir, count);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "grid bench: %s\n", failure.what());
    return 1;
  }
}
