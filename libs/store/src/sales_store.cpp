#include "tavo_store/sales_store.hpp"

#include <chrono>

#include "store_internal.hpp"

namespace tavo_store::sales {

namespace {

using sqlite::Database;

constexpr std::string_view kSchema =
    "CREATE TABLE orders (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    date TEXT NOT NULL,\n"
    "    state_id INTEGER NOT NULL,\n"
    "    customer_id INTEGER NOT NULL,\n"
    "    row TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX orders_date ON orders (date);\n"
    "CREATE INDEX orders_state ON orders (state_id);\n"
    "CREATE INDEX orders_customer ON orders (customer_id);\n"
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, row TEXT NOT NULL);\n"
    "CREATE TABLE state (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n";

// Another session on the same profile may hold the file for a moment.
constexpr std::chrono::milliseconds kBusyTimeout{5000};

using detail::sales_error;

SalesResult<Database> open_file(const std::filesystem::path& path) {
  auto db = Database::open(path, sqlite::kDefaultOpenFlags);
  if (!db) return std::unexpected(sales_error(db.error()));
  TAVO_TRY_SQL(db->set_busy_timeout(kBusyTimeout), sales_error);
  return std::move(*db);
}

}  // namespace

SalesResult<SalesStore> SalesStore::open(const std::filesystem::path& path) {
  std::optional<Database> kept;
  if (auto db = open_file(path)) {
    auto version = db->user_version();
    if (version && *version == kSalesSchemaVersion) kept = std::move(*db);
  }  // a connection not kept is closed here, before its file is deleted
  if (!kept) {
    detail::remove_db_files(path);
    auto created = open_file(path);
    if (!created) return std::unexpected(created.error());
    TAVO_TRY_SQL(created->exec(kSchema), sales_error);
    TAVO_TRY_SQL(created->set_user_version(kSalesSchemaVersion), sales_error);
    kept = std::move(*created);
  }
  // The customers and orders lists read every stored row at each visit: with
  // SQLite's default 2 MB of cache a list of 200,000 customers is read again
  // from the file page by page every time.
  TAVO_TRY_SQL(kept->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536;"),
               sales_error);
  return SalesStore(std::move(*kept));
}

SalesResult<std::optional<std::string>> SalesStore::state(std::string_view key) {
  auto stmt = db_.prepare("SELECT value FROM state WHERE key = ?1");
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  TAVO_TRY_SQL(stmt->bind_text(1, key), sales_error);
  auto row = stmt->step();
  if (!row) return std::unexpected(sales_error(row.error()));
  if (!*row) return std::nullopt;
  auto value = stmt->column_text(0);
  if (!value) return std::unexpected(sales_error(value.error()));
  return std::move(*value);
}

SalesResult<void> SalesStore::set_state(std::string_view key, std::string_view value) {
  auto stmt = db_.prepare(
      "INSERT INTO state (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  TAVO_TRY_SQL(stmt->bind_text(1, key), sales_error);
  TAVO_TRY_SQL(stmt->bind_text(2, value), sales_error);
  TAVO_TRY_SQL(stmt->run(), sales_error);
  return {};
}

}  // namespace tavo_store::sales
