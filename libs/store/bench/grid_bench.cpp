// The catalog cache at the size of a large shop: 100,000 products written
// the way the full synchronisation writes them (pages of 1000 into a
// rebuild) and the way the live cache takes them (upserts), against a plain
// prepared-statement insert of the same rows into the same schema; then the
// grid's reads on that catalogue. Run by hand; prints its figures.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tavo_store/sqlite.hpp"
#include "tavo_store/store.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_base::Decimal;
using tavo_store::GridQuery;
using tavo_store::ProductRow;
using tavo_store::Store;

constexpr std::uint64_t kProducts = 100'000;
constexpr std::size_t kPage = 1000;

const char* const kNouns[] = {"Chaise", "Table", "Lampe",   "Fauteuil", "Bureau", "Étagère", "Coussin", "Tapis",
                              "Miroir", "Vase",  "Horloge", "Banc",     "Buffet", "Commode", "Pouf",    "Rideau"};
const char* const kAdjectives[] = {"chêne",      "noyer",      "métal",  "rotin",   "velours",
                                   "lin",        "verre",      "marbre", "pliante", "vintage",
                                   "scandinave", "industriel", "bleu",   "gris",    "doré"};

std::vector<ProductRow> generate() {
  std::mt19937_64 random(42);
  std::vector<ProductRow> rows;
  rows.reserve(kProducts);
  for (std::uint64_t id = 1; id <= kProducts; ++id) {
    ProductRow row;
    row.id = id;
    row.reference = "REF-" + std::to_string(100000 + id);
    row.name = std::string(kNouns[random() % std::size(kNouns)]) + " " +
               kAdjectives[random() % std::size(kAdjectives)] + " " + std::to_string(random() % 1000);
    row.category_id = 2 + random() % 200;
    row.category = "Catégorie " + std::to_string(row.category_id);
    std::uint64_t cents = 100 + random() % 200000;
    row.price = *Decimal::from_parts(cents * 10000, 6, false);
    row.wholesale_price = *Decimal::from_parts(cents * 6000, 6, false);
    row.tax_rate = *Decimal::parse(random() % 4 == 0 ? "5.500" : "20.000");
    row.quantity = static_cast<std::int64_t>(random() % 120) - 10;
    row.ean13 = random() % 5 == 0 ? "" : std::to_string(3760000000000ULL + id);
    row.weight = *Decimal::parse("0.750000");
    row.active = random() % 10 != 0;
    row.date_upd = "2024-05-01 10:00:00";
    row.image_id = id * 3;
    row.category_ids = {row.category_id, 2 + random() % 200};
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

template <typename F>
double seconds(F&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report_insert(const char* what, double elapsed) {
  std::printf("%-52s %8.3f s  %8.2f µs/row\n", what, elapsed, elapsed * 1e6 / kProducts);
}

// The same rows bound to a bare prepared INSERT (texts computed before the
// clock starts), one transaction per page, links included.
double plain_insert(const fs::path& path, const std::vector<ProductRow>& rows, bool full_text) {
  { must(Store::open(path)); }  // the same schema, triggers included
  auto db = std::move(*tavo_store::sqlite::Database::open(path));
  if (!full_text) (void)db.exec("DROP TRIGGER products_ai");
  (void)db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
  struct Texts {
    std::string price, ttc, wholesale, tax, margin, weight;
  };
  std::vector<Texts> texts;
  texts.reserve(rows.size());
  const Decimal hundred = Decimal::from_int(100);
  for (const auto& row : rows) {
    texts.push_back({row.price.to_string(), (row.price * (hundred + row.tax_rate) / hundred).rescale(6)->to_string(),
                     row.wholesale_price.to_string(), row.tax_rate.to_string(),
                     ((row.price - row.wholesale_price) * hundred / row.price).rescale(1)->to_string(),
                     row.weight.to_string()});
  }
  return seconds([&] {
    auto insert = std::move(*db.prepare(
        "INSERT INTO products (id, reference, name, category_id, category, price, price_ttc, wholesale_price, "
        "tax_rate, margin, quantity, ean13, weight, active, date_upd, image_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"));
    auto link =
        std::move(*db.prepare("INSERT OR IGNORE INTO product_categories (product_id, category_id) VALUES (?1, ?2)"));
    for (std::size_t start = 0; start < rows.size(); start += kPage) {
      (void)db.exec("BEGIN");
      std::size_t end = std::min(rows.size(), start + kPage);
      for (std::size_t i = start; i < end; ++i) {
        const auto& row = rows[i];
        const auto& t = texts[i];
        (void)insert.bind_uint64(1, row.id);
        (void)insert.bind_text_ref(2, row.reference);
        (void)insert.bind_text_ref(3, row.name);
        (void)insert.bind_uint64(4, row.category_id);
        (void)insert.bind_text_ref(5, row.category);
        (void)insert.bind_text_ref(6, t.price);
        (void)insert.bind_text_ref(7, t.ttc);
        (void)insert.bind_text_ref(8, t.wholesale);
        (void)insert.bind_text_ref(9, t.tax);
        (void)insert.bind_text_ref(10, t.margin);
        (void)insert.bind_int64(11, row.quantity);
        (void)insert.bind_text_ref(12, row.ean13);
        (void)insert.bind_text_ref(13, t.weight);
        (void)insert.bind_int64(14, row.active ? 1 : 0);
        (void)insert.bind_text_ref(15, row.date_upd);
        (void)insert.bind_uint64(16, row.image_id);
        if (!insert.run()) std::exit(1);
      }
      for (std::size_t i = start; i < end; ++i) {
        for (auto category_id : rows[i].category_ids) {
          (void)link.bind_uint64(1, rows[i].id);
          (void)link.bind_uint64(2, category_id);
          (void)link.run();
        }
      }
      (void)db.exec("COMMIT");
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fs::path dir = fs::temp_directory_path() / ("tavo-grid-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::vector<ProductRow> rows = generate();
  std::printf("%llu generated products\n", static_cast<unsigned long long>(kProducts));

  report_insert("plain prepared insert (texts precomputed)", plain_insert(dir / "plain.db", rows, true));
  report_insert("  the same without the full-text index", plain_insert(dir / "plain-nofts.db", rows, false));

  auto upserted = must(Store::open(dir / "upsert.db")).store;
  report_insert("Store::apply_rows, upsert, pages of 1000", seconds([&] {
                  for (std::size_t start = 0; start < rows.size(); start += kPage) {
                    must(upserted.apply_rows(std::span(rows).subspan(start, std::min(kPage, rows.size() - start))));
                  }
                }));
  report_insert("Store::apply_rows again (every row an update)", seconds([&] {
                  for (std::size_t start = 0; start < rows.size(); start += kPage) {
                    must(upserted.apply_rows(std::span(rows).subspan(start, std::min(kPage, rows.size() - start))));
                  }
                }));

  auto store = must(Store::open(dir / "shop.db")).store;
  report_insert("Rebuild::insert_page, pages of 1000, then finish", seconds([&] {
                  auto rebuild = must(store.begin_rebuild());
                  for (std::size_t start = 0; start < rows.size(); start += kPage) {
                    must(rebuild.insert_page(std::span(rows).subspan(start, std::min(kPage, rows.size() - start))));
                  }
                  must(std::move(rebuild).finish(store, 1, "0"));
                }));
  std::printf("cache file: %.1f MiB\n\n", static_cast<double>(fs::file_size(dir / "shop.db")) / (1 << 20));

  GridQuery first_page{.offset = 0, .limit = 100};
  GridQuery middle_page{.offset = 50'000, .limit = 100};
  GridQuery search{.search = "chaise chê", .offset = 0, .limit = 100};
  GridQuery price_filter{.conditions = {{"price", "gt", "500"}, {"quantity", "gte", "1"}},
                         .sort = "price",
                         .desc = true,
                         .offset = 0,
                         .limit = 100};
  std::vector<std::uint64_t> selection;
  for (std::uint64_t id = 1; id <= kProducts; id += 100) selection.push_back(id);
  std::vector<tavo_store::RowRange> everything{{0, kProducts}};

  auto grid = [&](const char* name, auto read) {
    benchmark::RegisterBenchmark(name, [&store, read](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(read(store));
    })->Unit(benchmark::kMillisecond);
  };
  grid("query/first_page_100", [&](Store& s) { return must(s.query(first_page)).total; });
  grid("query/middle_page_offset_50000", [&](Store& s) { return must(s.query(middle_page)).total; });
  grid("query/search_two_words", [&](Store& s) { return must(s.query(search)).total; });
  grid("query/filter_and_sort_on_price", [&](Store& s) { return must(s.query(price_filter)).total; });
  grid("positions/1000_ids_under_price_sort",
       [&](Store& s) { return must(s.positions(price_filter, selection)).positions.size(); });
  grid("selection/ids_at_all_rows", [&](Store& s) { return must(s.ids_at(first_page, everything)).size(); });
  grid("selection/ids_at_all_rows_then_stats", [&](Store& s) {
    auto ids = must(s.ids_at(first_page, everything));
    return must(s.selection_stats(ids)).count;
  });
  grid("category_tree/1000_ids", [&](Store& s) { return must(s.category_tree(selection)).size(); });
  grid("snapshots/1000_ids", [&](Store& s) { return must(s.snapshots(selection)).size(); });

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
