// A full catalog synchronisation at the size of a large shop: 100,000
// generated products from the in-process fake shop over loopback, through
// the webservice connector, into a real cache file (rebuild and swap), beside
// three floors measured in the same run:
//   - raw GETs of the same pages through the same HTTP client, no decoding
//     (what the fake shop costs to serve them);
//   - the connector reading the same pages (GET + decoding into rows);
//   - a plain prepared-statement insert of the same rows into the same
//     schema, one transaction per page, values rendered beforehand.
// Run by hand in a Release build; prints its figures.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tavo_base/clock.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_engine/catalog_cache.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/store.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavo_connector::ProductRow;

constexpr int kRounds = 3;
constexpr const char* kProducts = "100000";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

// The floor for the writes: the same rows into the same schema (triggers and
// full-text index included), statements prepared once, text rendered before
// the clock starts. Returns the seconds taken, or a negative number.
double plain_insert(const std::filesystem::path& path, const std::vector<ProductRow>& rows) {
  {
    auto created = tavo_store::Store::open(path);  // the schema, nothing else
    if (!created) return -1;
  }
  struct Rendered {
    std::string price, wholesale, tax, weight;
  };
  std::vector<Rendered> text;
  text.reserve(rows.size());
  for (const auto& r : rows) {
    text.push_back({r.price.to_string(), r.wholesale_price.to_string(), r.tax_rate.to_string(), r.weight.to_string()});
  }

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return -1;
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* link = nullptr;
  bool ok = check(sqlite3_prepare_v2(db,
                                     "INSERT INTO products (id, reference, name, category_id, category, price, "
                                     "price_ttc, wholesale_price, tax_rate, margin, quantity, ean13, weight, active, "
                                     "date_upd, image_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                                     "?13, ?14, ?15, ?16)",
                                     -1, &insert, nullptr),
                  db, "prepare") &&
            check(sqlite3_prepare_v2(db,
                                     "INSERT OR IGNORE INTO product_categories (product_id, category_id) "
                                     "VALUES (?1, ?2)",
                                     -1, &link, nullptr),
                  db, "prepare");

  const auto start = Clock::now();
  for (std::size_t first = 0; ok && first < rows.size(); first += tavo_engine::kProductPageSize) {
    const std::size_t end = std::min(rows.size(), first + tavo_engine::kProductPageSize);
    ok = check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (std::size_t i = first; ok && i < end; ++i) {
      const auto& r = rows[i];
      const auto& t = text[i];
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(r.id));
      sqlite3_bind_text(insert, 2, r.reference.data(), static_cast<int>(r.reference.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(r.category_id));
      sqlite3_bind_text(insert, 5, r.category.data(), static_cast<int>(r.category.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 6, t.price.data(), static_cast<int>(t.price.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 7, t.price.data(), static_cast<int>(t.price.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 8, t.wholesale.data(), static_cast<int>(t.wholesale.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 9, t.tax.data(), static_cast<int>(t.tax.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 10, "25.0", 4, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 11, r.quantity);
      sqlite3_bind_text(insert, 12, r.ean13.data(), static_cast<int>(r.ean13.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 13, t.weight.data(), static_cast<int>(t.weight.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 14, r.active ? 1 : 0);
      sqlite3_bind_text(insert, 15, r.date_upd.data(), static_cast<int>(r.date_upd.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert, 16, static_cast<sqlite3_int64>(r.image_id));
      ok = check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
    for (std::size_t i = first; ok && i < end; ++i) {
      for (const auto category : rows[i].category_ids) {
        sqlite3_bind_int64(link, 1, static_cast<sqlite3_int64>(rows[i].id));
        sqlite3_bind_int64(link, 2, static_cast<sqlite3_int64>(category));
        ok = ok && check(sqlite3_step(link), db, "link");
        sqlite3_reset(link);
      }
    }
    ok = ok && check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  const double elapsed = seconds_since(start);
  sqlite3_finalize(insert);
  sqlite3_finalize(link);
  sqlite3_close(db);
  return ok ? elapsed : -1;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavo-sync-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;

  const auto generated = Clock::now();
  tavo_fakeshop::Options options;
  options.seed = kProducts;
  tavo_fakeshop::FakeShop shop(options);
  if (auto error = shop.start()) {
    std::fprintf(stderr, "fake shop: %s\n", error->c_str());
    return 1;
  }
  std::printf("fake shop with %s generated products ready in %.2f s\n", kProducts, seconds_since(generated));

  auto connector = tavo_conn_webservice::WebserviceConnector::create({shop.url(), shop.webservice_key(), false});
  if (!connector) {
    std::fprintf(stderr, "connector: %s\n", connector.error().display().c_str());
    return 1;
  }
  (*connector)->uses_bridge();  // the one index read, outside the timings

  // The full synchronisation, as "catalog_sync" runs it when asked.
  auto opened = tavo_store::Store::open(dir / "shop.db");
  if (!opened) return 1;
  tavo_engine::CatalogCache cache(std::move(opened->store));
  const tavo_base::SystemClock clock;
  double best_sync = 1e9;
  std::uint64_t synced = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    auto report = tavo_engine::sync_products(**connector, cache, {}, true, false, clock);
    const double elapsed = seconds_since(start);
    if (!report) {
      std::fprintf(stderr, "sync: %s\n", report.error().display().c_str());
      return 1;
    }
    synced = report->upserted;
    best_sync = std::min(best_sync, elapsed);
  }

  // The connector alone over the same pages, keeping the rows for the insert
  // floor and the URLs for the raw floor.
  std::vector<ProductRow> rows;
  std::vector<std::string> urls;
  double best_read = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    rows.clear();
    urls.clear();
    std::uint64_t after = 0;
    const auto start = Clock::now();
    for (;;) {
      urls.push_back((*connector)
                         ->module_url("tavo_products?after_id=" + std::to_string(after) +
                                      "&limit=" + std::to_string(tavo_engine::kProductPageSize)));
      auto page = (*connector)->products_page(after, tavo_engine::kProductPageSize);
      if (!page) return 1;
      std::move(page->items.begin(), page->items.end(), std::back_inserter(rows));
      if (!page->more() || !page->next_after_id) break;
      after = *page->next_after_id;
    }
    best_read = std::min(best_read, seconds_since(start));
  }

  auto client = tavo_connector::HttpClient::create();
  if (!client) return 1;
  double best_raw = 1e9;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    bytes = 0;
    const auto start = Clock::now();
    for (const auto& url : urls) {
      auto request = tavo_connector::HttpRequest::get(url);
      request.auth = tavo_connector::BasicAuth{shop.webservice_key(), ""};
      auto answer = client->send(request);
      if (!answer || answer->status != 200) return 1;
      bytes += answer->body.size();
    }
    best_raw = std::min(best_raw, seconds_since(start));
  }

  double best_insert = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto path = dir / ("plain-" + std::to_string(round) + ".db");
    const double elapsed = plain_insert(path, rows);
    if (elapsed < 0) return 1;
    best_insert = std::min(best_insert, elapsed);
  }

  // The cache's own write path alone over the same rows: what the rebuild
  // costs beyond a plain insert (derived prices, links, the swap).
  double best_rebuild = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    auto rebuild = cache.with([](tavo_store::Store& store) { return store.begin_rebuild(); });
    if (!rebuild) return 1;
    for (std::size_t first = 0; first < rows.size(); first += tavo_engine::kProductPageSize) {
      const std::span<const ProductRow> page(rows.data() + first,
                                             std::min<std::size_t>(tavo_engine::kProductPageSize, rows.size() - first));
      if (!rebuild->insert_page(page)) return 1;
    }
    auto swapped = cache.with([&](tavo_store::Store& store) { return std::move(*rebuild).finish(store, 1, "0"); });
    if (!swapped) return 1;
    best_rebuild = std::min(best_rebuild, seconds_since(start));
  }

  const auto rate = [](std::uint64_t n, double s) { return static_cast<double>(n) / s; };
  std::printf("pages: %zu of up to %u products, %.1f MB of JSON; best of %d rounds each\n", urls.size(),
              tavo_engine::kProductPageSize, static_cast<double>(bytes) / 1e6, kRounds);
  std::printf("full sync (webservice connector, rebuild + swap): %llu products in %.3f s, %.0f products/s\n",
              static_cast<unsigned long long>(synced), best_sync, rate(synced, best_sync));
  std::printf("floor, raw GETs of the same pages (fake shop serving): %.3f s, %.0f products/s\n", best_raw,
              rate(rows.size(), best_raw));
  std::printf("floor, connector reading the same pages (GET + decode): %.3f s, %.0f products/s\n", best_read,
              rate(rows.size(), best_read));
  std::printf("floor, plain prepared-statement insert of the same rows: %.3f s, %.0f products/s\n", best_insert,
              rate(rows.size(), best_insert));
  std::printf("cache rebuild alone over the same rows (insert_page + finish): %.3f s, %.0f products/s\n", best_rebuild,
              rate(rows.size(), best_rebuild));
  std::printf("sync above read + plain insert: %.3f s (%.1f us per product)\n", best_sync - best_read - best_insert,
              (best_sync - best_read - best_insert) * 1e6 / static_cast<double>(synced));

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
