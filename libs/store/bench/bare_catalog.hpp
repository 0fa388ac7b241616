#pragma once
// Floors for the catalog cache's benchmarks: a bare SQLite connection to a
// cache file (the C API, statements prepared once, columns read in place)
// and the strict floor of a full rebuild. Shared by the grid and the
// synchronisation benchmarks.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_stats.hpp"
#include "tavo_store/filter.hpp"
#include "tavo_store/store.hpp"

namespace tavo_store::bench {

namespace fs = std::filesystem;

inline void check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

// A second connection to the cache file for the floors: the C API, the
// store's page cache and log sizes, statements prepared once.
class Bare {
 public:
  explicit Bare(const fs::path& path) {
    check(
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db_, "open");
    exec("PRAGMA cache_size = -65536; PRAGMA wal_autocheckpoint = 4000;");
  }
  ~Bare() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Bare(const Bare&) = delete;
  Bare& operator=(const Bare&) = delete;

  sqlite3* db() const { return db_; }
  void exec(const std::string& sql) { check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), db_, "exec"); }

  sqlite3_stmt* statement(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), db_, "prepare");
    statements_.emplace(sql, stmt);
    return stmt;
  }

  static void bind(sqlite3_stmt* stmt, const std::vector<NamedValue>& params) {
    for (const auto& named : params) {
      const int index = sqlite3_bind_parameter_index(stmt, named.name.c_str());
      if (const auto* integer = std::get_if<std::int64_t>(&named.value)) {
        sqlite3_bind_int64(stmt, index, *integer);
      } else if (const auto* real = std::get_if<double>(&named.value)) {
        sqlite3_bind_double(stmt, index, *real);
      } else {
        const auto& text = std::get<std::string>(named.value);
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      }
    }
  }

  // Steps every row, touching every column in place; gives the row count.
  std::uint64_t run(const std::string& sql, const std::vector<NamedValue>& params) {
    sqlite3_stmt* stmt = statement(sql);
    bind(stmt, params);
    std::uint64_t rows = 0;
    std::uint64_t touched = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ++rows;
      for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
          touched += static_cast<std::uint64_t>(sqlite3_column_int64(stmt, c));
        } else {
          sqlite3_column_text(stmt, c);
          touched += static_cast<std::uint64_t>(sqlite3_column_bytes(stmt, c));
        }
      }
    }
    check(rc, db_, "step");
    sqlite3_reset(stmt);
    sink_ += touched;
    return rows;
  }

  // The first column of every row joined into one JSON array, as a list
  // stored row by row is answered; gives its length.
  std::size_t join(const std::string& sql) {
    sqlite3_stmt* stmt = statement(sql);
    std::string joined = "[";
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (joined.size() > 1) joined += ',';
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      joined.append(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    check(rc, db_, "step");
    sqlite3_reset(stmt);
    joined += ']';
    sink_ += joined.size();
    return joined.size();
  }

  // The ids into a temporary table, one insert each in one transaction.
  void load(const std::string& table, const std::vector<std::uint64_t>& ids) {
    exec("CREATE TEMP TABLE IF NOT EXISTS " + table + " (id INTEGER PRIMARY KEY); DELETE FROM temp." + table);
    exec("BEGIN");
    sqlite3_stmt* insert = statement("INSERT OR IGNORE INTO temp." + table + " (id) VALUES (?1)");
    for (auto id : ids) {
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(id));
      check(sqlite3_step(insert), db_, "insert");
      sqlite3_reset(insert);
    }
    exec("COMMIT");
  }

  std::uint64_t sink() const { return sink_; }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
  std::uint64_t sink_ = 0;
};

// A fixture value that cannot be written at the column's scale would make
// the timing meaningless: stop there rather than bench broken rows.
inline std::string rescaled_text(const tavo_base::Decimal& value, unsigned places) {
  const auto rescaled = value.rescale(places);
  if (!rescaled) {
    std::fprintf(stderr, "cannot rescale %s to %u places\n", value.to_string().c_str(), places);
    std::exit(1);
  }
  return rescaled->to_string();
}

// How long a bare rebuild took, in its two steps.
struct BareRebuild {
  double insert_ms = 0;  // the rows into bare tables, page after page
  double index_ms = 0;   // every index and the full-text index, built once, and the synced commit
  double words_ms = 0;   // of index_ms, the full-text index alone
  double total_ms() const { return insert_ms + index_ms; }
};

// The floor of a rebuild: the same rows, rendered beforehand, into bare
// tables with the rebuild's own load settings, then every index of the
// schema built once (taken from a cache the store created).
inline BareRebuild bare_rebuild(const fs::path& dir, const std::vector<ProductRow>& rows, std::size_t page_size) {
  const fs::path schema_source = dir / "schema.db";
  if (!fs::exists(schema_source) && !Store::open(schema_source)) {
    std::fprintf(stderr, "cannot create %s\n", schema_source.c_str());
    std::exit(1);
  }
  std::vector<std::string> tables;
  std::vector<std::string> indexes;
  {
    Bare schema(schema_source);
    sqlite3_stmt* list = schema.statement(
        "SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'products_fts%' AND "
        "type IN ('table', 'index') ORDER BY rowid");
    while (sqlite3_step(list) == SQLITE_ROW) {
      std::string type = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
      std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
      (type == "table" ? tables : indexes).push_back(sql);
    }
    sqlite3_reset(list);
  }
  const auto hundred = tavo_base::Decimal::from_int(100);
  struct Texts {
    std::string price, ttc, wholesale, tax;
    std::optional<std::string> margin;  // none at price zero
    std::string weight;
  };
  std::vector<Texts> texts;
  texts.reserve(rows.size());
  for (const auto& row : rows) {
    texts.push_back({row.price.to_string(), rescaled_text(row.price * (hundred + row.tax_rate) / hundred, 6),
                     row.wholesale_price.to_string(), row.tax_rate.to_string(),
                     row.price.is_zero()
                         ? std::nullopt
                         : std::optional(rescaled_text((row.price - row.wholesale_price) * hundred / row.price, 1)),
                     row.weight.to_string()});
  }
  const fs::path path = dir / "bare-rebuild.db";
  fs::remove(path);
  const auto start = std::chrono::steady_clock::now();
  auto inserted = start;
  auto words_from = start;
  auto words_to = start;
  {
    Bare db(path);
    db.exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;");
    for (const auto& sql : tables) db.exec(sql);
    sqlite3_stmt* insert = db.statement(
        "INSERT INTO products (id, reference, name, category_id, category, price, price_ttc, wholesale_price, "
        "tax_rate, margin, quantity, ean13, weight, active, date_upd, image_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    sqlite3_stmt* link =
        db.statement("INSERT OR IGNORE INTO product_categories (product_id, category_id) VALUES (?1, ?2)");
    auto text = [](sqlite3_stmt* stmt, int index, const std::string& value) {
      sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    };
    for (std::size_t start = 0; start < rows.size(); start += page_size) {
      db.exec("BEGIN");
      const std::size_t end = std::min(rows.size(), start + page_size);
      for (std::size_t i = start; i < end; ++i) {
        const auto& row = rows[i];
        const auto& t = texts[i];
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(row.id));
        text(insert, 2, row.reference);
        text(insert, 3, row.name);
        sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(row.category_id));
        text(insert, 5, row.category);
        text(insert, 6, t.price);
        text(insert, 7, t.ttc);
        text(insert, 8, t.wholesale);
        text(insert, 9, t.tax);
        if (t.margin) {
          text(insert, 10, *t.margin);
        } else {
          sqlite3_bind_null(insert, 10);
        }
        sqlite3_bind_int64(insert, 11, row.quantity);
        text(insert, 12, row.ean13);
        text(insert, 13, t.weight);
        sqlite3_bind_int64(insert, 14, row.active ? 1 : 0);
        text(insert, 15, row.date_upd);
        sqlite3_bind_int64(insert, 16, static_cast<sqlite3_int64>(row.image_id));
        check(sqlite3_step(insert), db.db(), "insert");
        sqlite3_reset(insert);
      }
      for (std::size_t i = start; i < end; ++i) {
        for (auto category_id : rows[i].category_ids) {
          sqlite3_bind_int64(link, 1, static_cast<sqlite3_int64>(rows[i].id));
          sqlite3_bind_int64(link, 2, static_cast<sqlite3_int64>(category_id));
          check(sqlite3_step(link), db.db(), "link");
          sqlite3_reset(link);
        }
      }
      db.exec("COMMIT");
    }
    inserted = std::chrono::steady_clock::now();
    db.exec("PRAGMA synchronous = FULL; BEGIN");
    for (const auto& sql : indexes) db.exec(sql);
    words_from = std::chrono::steady_clock::now();
    db.exec(
        "CREATE VIRTUAL TABLE products_fts USING fts5 (name, reference, ean13, content = 'products', content_rowid = "
        "'id'); INSERT INTO products_fts (products_fts) VALUES ('rebuild');");
    words_to = std::chrono::steady_clock::now();
    db.exec("COMMIT; PRAGMA journal_mode = WAL;");
  }
  return {tavo_base::bench::millis(inserted - start),
          tavo_base::bench::millis(std::chrono::steady_clock::now() - inserted),
          tavo_base::bench::millis(words_to - words_from)};
}

}  // namespace tavo_store::bench
