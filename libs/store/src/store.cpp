#include "tavo_store/store.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#include "catalog_schema.hpp"
#include "product_writer.hpp"
#include "rebuild_words.hpp"
#include "store_internal.hpp"

namespace tavo_store {

namespace detail {

void remove_side_files(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(path.native() + "-wal"), ignored);
  std::filesystem::remove(std::filesystem::path(path.native() + "-shm"), ignored);
}

void remove_db_files(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  remove_side_files(path);
}

tavo_base::Decimal lenient_decimal(std::string_view text) {
  if (auto plain = tavo_base::Decimal::parse(text)) return *plain;
  auto exponent_at = text.find_first_of("eE");
  if (exponent_at == std::string_view::npos) return {};
  // Too many significant digits for the decimal type: drop mantissa digits
  // from the right until the value fits.
  std::string mantissa(text.substr(0, exponent_at));
  std::string_view exponent = text.substr(exponent_at);
  while (!mantissa.empty()) {
    if (auto scientific = tavo_base::Decimal::parse(mantissa + std::string(exponent))) return *scientific;
    char last = mantissa.back();
    if (last < '0' || last > '9') break;
    mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  return {};
}

sqlite::Status bind_named(sqlite::Statement& stmt, std::span<const NamedValue> values) {
  for (const auto& named : values) {
    const char* name = named.name.c_str();
    sqlite::Status bound;
    if (const auto* integer = std::get_if<std::int64_t>(&named.value)) bound = stmt.bind_int64(name, *integer);
    else if (const auto* real = std::get_if<double>(&named.value)) bound = stmt.bind_double(name, *real);
    else bound = stmt.bind_text(name, std::get<std::string>(named.value));
    if (!bound) return bound;
  }
  return {};
}

}  // namespace detail

namespace {

using detail::cache_error;
using sqlite::Database;

constexpr std::chrono::milliseconds kBusyTimeout{5000};
constexpr std::size_t kStatementCacheCapacity = 16;
// SQLite's default page cache is 2 MB, a few percent of a large catalogue:
// every grid window would go back to the file for its index and table
// pages. The cache grows only as pages are read. A bulk apply's write-back
// of 500 rows rewrites most leaf pages of the price indexes; checkpointing
// the log after every batch (SQLite's default, 1000 pages) would copy them
// back and sync the file each time, where a longer log copies each page once
// for several batches.
constexpr std::string_view kConnectionPragmas =
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; "
    "PRAGMA wal_autocheckpoint = 4000;";
// A rebuild's file is not the cache until finish() moves it in place, and a
// rebuild cut short is thrown away: while it loads, its pages need no crash
// safety and no write-ahead copy, only the rollback of one failed page.
constexpr std::string_view kLoadPragmas = "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;";
// Its last transaction is synced to disk, and it leaves in the live cache's
// journal mode, before the rename makes it the cache.
constexpr std::string_view kFinishPragmas = "PRAGMA synchronous = FULL;";

// Where a rebuild of the cache at `path` writes its full-text index.
std::filesystem::path words_scratch_path(const std::filesystem::path& path) { return path.native() + ".new-words"; }

constexpr std::string_view kDeleteProduct = "DELETE FROM products WHERE id = ?1";
constexpr std::string_view kInsertCategory =
    "INSERT INTO categories (id, parent_id, name, depth, position, active, is_root)\n"
    "        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

StoreResult<Database> open_conn(const std::filesystem::path& path) {
  auto db = Database::open(path, sqlite::kDefaultOpenFlags);
  if (!db) return std::unexpected(cache_error(db.error()));
  TAVO_TRY_SQL(db->set_busy_timeout(kBusyTimeout), cache_error);
  db->set_extended_result_codes(true);
  db->set_cache_capacity(kStatementCacheCapacity);
  TAVO_TRY_SQL(db->exec(kConnectionPragmas), cache_error);
  return std::move(*db);
}

StoreResult<Database> create(const std::filesystem::path& path) {
  auto db = open_conn(path);
  if (!db) return db;
  TAVO_TRY_SQL(detail::create_catalog_tables(*db), cache_error);
  TAVO_TRY_SQL(detail::complete_catalog_schema(*db), cache_error);
  return db;
}

// Runs `work` inside one deferred transaction: all of it or nothing.
template <typename Work>
StoreResult<void> in_transaction(Database& db, Work&& work) {
  auto tx = sqlite::Transaction::begin(db);
  if (!tx) return std::unexpected(cache_error(tx.error()));
  if (auto done = work(); !done) return done;  // the transaction rolls back
  TAVO_TRY_SQL(tx->commit(), cache_error);
  return {};
}

// Moves every page of the write-ahead log into the database file and empties
// the log. Another connection still reading an older snapshot would keep
// frames in the log: the caller must not then drop the log.
StoreResult<void> checkpoint_all(Database& db) {
  auto stmt = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(cache_error(row.error()));
  // The first column is 1 when the checkpoint could not complete.
  if (*row && stmt->column_int64(0).value_or(1) != 0) {
    return std::unexpected(cache_error("le journal du cache est encore lu par une autre connexion"));
  }
  return {};
}

constexpr std::string_view kReadFields =
    "SELECT reference, name, price, wholesale_price, tax_rate, quantity, ean13, weight, active FROM products "
    "WHERE id = ?1";
constexpr std::string_view kWriteFields =
    "UPDATE products SET reference = ?2, name = ?3, price = ?4, price_ttc = ?5, wholesale_price = ?6, margin = ?7,\n"
    "        quantity = ?8, ean13 = ?9, weight = ?10, active = ?11 WHERE id = ?1";

// Reads the cached row, lays the given fields over it and writes it back;
// the derived prices are computed as a full row's are.
StoreResult<void> write_fields(Database& db, const ProductFields& fields) {
  ProductRow row;
  row.id = fields.id;
  {
    auto read = db.cached(kReadFields);
    if (!read) return std::unexpected(cache_error(read.error()));
    auto& stmt = read->get();
    TAVO_TRY_SQL(stmt.bind_uint64(1, fields.id), cache_error);
    auto found = stmt.step();
    if (!found) return std::unexpected(cache_error(found.error()));
    if (!*found) return {};
    auto text = [&](int column) { return stmt.column_text(column).value_or(std::string()); };
    row.reference = text(0);
    row.name = text(1);
    row.price = detail::lenient_decimal(text(2));
    row.wholesale_price = detail::lenient_decimal(text(3));
    row.tax_rate = detail::lenient_decimal(text(4));
    row.quantity = stmt.column_int64(5).value_or(0);
    row.ean13 = text(6);
    row.weight = detail::lenient_decimal(text(7));
    row.active = stmt.column_int64(8).value_or(0) != 0;
  }
  if (fields.reference) row.reference = *fields.reference;
  if (fields.name) row.name = *fields.name;
  if (fields.price) row.price = *fields.price;
  if (fields.wholesale_price) row.wholesale_price = *fields.wholesale_price;
  if (fields.quantity) row.quantity = *fields.quantity;
  if (fields.ean13) row.ean13 = *fields.ean13;
  if (fields.weight) row.weight = *fields.weight;
  if (fields.active) row.active = *fields.active;
  auto ttc = detail::price_ttc_text(row);
  if (!ttc) return std::unexpected(ttc.error());
  auto margin = detail::margin_text(row);
  if (!margin) return std::unexpected(margin.error());

  auto update = db.cached(kWriteFields);
  if (!update) return std::unexpected(cache_error(update.error()));
  auto& stmt = update->get();
  TAVO_TRY_SQL(stmt.bind_uint64(1, row.id), cache_error);
  TAVO_TRY_SQL(stmt.bind_text(2, row.reference), cache_error);
  TAVO_TRY_SQL(stmt.bind_text(3, row.name), cache_error);
  TAVO_TRY_SQL(stmt.bind_text(4, row.price.to_string()), cache_error);
  TAVO_TRY_SQL(stmt.bind_text(5, *ttc), cache_error);
  TAVO_TRY_SQL(stmt.bind_text(6, row.wholesale_price.to_string()), cache_error);
  TAVO_TRY_SQL(stmt.bind_optional_text(7, *margin), cache_error);
  TAVO_TRY_SQL(stmt.bind_int64(8, row.quantity), cache_error);
  TAVO_TRY_SQL(stmt.bind_text(9, row.ean13), cache_error);
  TAVO_TRY_SQL(stmt.bind_text(10, row.weight.to_string()), cache_error);
  TAVO_TRY_SQL(stmt.bind_int64(11, row.active ? 1 : 0), cache_error);
  TAVO_TRY_SQL(stmt.run(), cache_error);
  return {};
}

StoreResult<void> delete_products(Database& db, std::span<const std::uint64_t> ids) {
  auto remove = db.cached(kDeleteProduct);
  if (!remove) return std::unexpected(cache_error(remove.error()));
  for (std::uint64_t id : ids) {
    TAVO_TRY_SQL(remove->get().bind_uint64(1, id), cache_error);
    TAVO_TRY_SQL(remove->get().run(), cache_error);
  }
  return {};
}

StoreResult<void> write_categories(Database& db, std::span<const CategoryRow> categories) {
  TAVO_TRY_SQL(db.exec("DELETE FROM categories"), cache_error);
  auto insert = db.cached(kInsertCategory);
  if (!insert) return std::unexpected(cache_error(insert.error()));
  auto& stmt = insert->get();
  for (const auto& category : categories) {
    TAVO_TRY_SQL(stmt.bind_uint64(1, category.id), cache_error);
    TAVO_TRY_SQL(stmt.bind_uint64(2, category.parent_id), cache_error);
    TAVO_TRY_SQL(stmt.bind_text(3, category.name), cache_error);
    TAVO_TRY_SQL(stmt.bind_int64(4, category.depth), cache_error);
    TAVO_TRY_SQL(stmt.bind_int64(5, category.position), cache_error);
    TAVO_TRY_SQL(stmt.bind_int64(6, category.active ? 1 : 0), cache_error);
    TAVO_TRY_SQL(stmt.bind_int64(7, category.is_root ? 1 : 0), cache_error);
    TAVO_TRY_SQL(stmt.run(), cache_error);
  }
  return {};
}

StoreResult<std::optional<std::string>> read_state(Database& db, std::string_view key) {
  auto stmt = db.cached("SELECT value FROM sync_state WHERE key = ?1");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(stmt->get().bind_text(1, key), cache_error);
  auto row = stmt->get().step();
  if (!row) return std::unexpected(cache_error(row.error()));
  if (!*row) return std::nullopt;
  auto value = stmt->get().column_text(0);
  if (!value) return std::unexpected(cache_error(value.error()));
  return std::move(*value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and state

StoreResult<OpenedStore> Store::open(const std::filesystem::path& path) {
  // A rebuild that a crash or a failure interrupted leaves its ".new" file;
  // the rebuild that owned it is gone, since one process keeps one store per
  // file and a rebuild runs on that store.
  detail::remove_db_files(std::filesystem::path(path.native() + ".new"));
  detail::remove_db_files(words_scratch_path(path));
  std::optional<Database> kept;
  if (auto db = open_conn(path)) {
    auto version = db->user_version();
    if (version && *version == kCatalogSchemaVersion) kept = std::move(*db);
  }  // a connection not kept is closed here, before its file is deleted
  bool recreated = false;
  if (!kept) {
    detail::remove_db_files(path);
    auto created = create(path);
    if (!created) return std::unexpected(created.error());
    kept = std::move(*created);
    recreated = true;
  }
  Store store(path, std::move(*kept));
  auto cursor = store.state("cursor");
  if (!cursor) return std::unexpected(cursor.error());
  auto unsettled = store.state(kUnsettledKey);
  if (!unsettled) return std::unexpected(unsettled.error());
  bool needs_full_sync = recreated || !cursor->has_value() || unsettled->has_value();
  return OpenedStore{std::move(store), needs_full_sync};
}

StoreResult<sqlite::Database*> Store::connection() {
  if (!db_) return std::unexpected(cache_error("le cache n'est pas ouvert"));
  return &*db_;
}

StoreResult<std::uint64_t> Store::count() {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached("SELECT COUNT(*) FROM products");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  auto row = stmt->get().step();
  if (!row) return std::unexpected(cache_error(row.error()));
  if (!*row) return std::unexpected(cache_error("COUNT(*) sans ligne"));
  auto value = stmt->get().column_uint64(0);
  if (!value) return std::unexpected(cache_error(value.error()));
  return *value;
}

StoreResult<std::optional<std::string>> Store::state(std::string_view key) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  return read_state(**db, key);
}

StoreResult<void> Store::set_state(std::string_view key, std::string_view value) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?1, ?2)");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(stmt->get().bind_text(1, key), cache_error);
  TAVO_TRY_SQL(stmt->get().bind_text(2, value), cache_error);
  TAVO_TRY_SQL(stmt->get().run(), cache_error);
  return {};
}

StoreResult<void> Store::set_writes_unsettled(bool unsettled) {
  if (unsettled) return set_state(kUnsettledKey, "1");
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached("DELETE FROM sync_state WHERE key = ?1");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(stmt->get().bind_text(1, kUnsettledKey), cache_error);
  TAVO_TRY_SQL(stmt->get().run(), cache_error);
  return {};
}

// ---------------------------------------------------------------------------
// In-place writes

StoreResult<void> Store::apply_rows(std::span<const ProductRow> rows) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  return in_transaction(**db, [&] { return detail::write_products(**db, rows, detail::WriteMode::upsert); });
}

StoreResult<void> Store::apply_fields(std::span<const ProductFields> products) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  return in_transaction(**db, [&]() -> StoreResult<void> {
    for (const ProductFields& fields : products) {
      if (auto written = write_fields(**db, fields); !written) return written;
    }
    return {};
  });
}

StoreResult<void> Store::remove_products(std::span<const std::uint64_t> ids) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  return in_transaction(**db, [&] { return delete_products(**db, ids); });
}

StoreResult<void> Store::replace_categories(std::span<const CategoryRow> categories) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  return in_transaction(**db, [&] { return write_categories(**db, categories); });
}

StoreResult<void> Store::apply_delta(std::span<const ProductRow> upserts, std::span<const std::uint64_t> deleted,
                                     std::uint64_t cursor) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  return in_transaction(**db, [&]() -> StoreResult<void> {
    if (auto written = detail::write_products(**db, upserts, detail::WriteMode::upsert); !written) return written;
    if (auto removed = delete_products(**db, deleted); !removed) return removed;
    auto stmt = (*db)->cached("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('cursor', ?1)");
    if (!stmt) return std::unexpected(cache_error(stmt.error()));
    TAVO_TRY_SQL(stmt->get().bind_text(1, std::to_string(cursor)), cache_error);
    TAVO_TRY_SQL(stmt->get().run(), cache_error);
    return {};
  });
}

// ---------------------------------------------------------------------------
// Rebuild

StoreResult<Rebuild> Store::begin_rebuild() const {
  std::filesystem::path new_path(path_.native() + ".new");
  detail::remove_db_files(new_path);
  // Bare tables: the indexes are built once, by finish(), over every row.
  auto db = open_conn(new_path);
  if (!db) return std::unexpected(db.error());
  TAVO_TRY_SQL(db->exec(kLoadPragmas), cache_error);
  TAVO_TRY_SQL(detail::create_catalog_tables(*db), cache_error);
  auto words = detail::RebuildWords::start(words_scratch_path(path_));
  if (!words) return std::unexpected(words.error());
  return Rebuild(std::move(new_path), path_, std::move(*db), std::move(*words));
}

Rebuild::Rebuild(std::filesystem::path new_path, std::filesystem::path live_path, sqlite::Database db,
                 std::unique_ptr<detail::RebuildWords> words)
    : new_path_(std::move(new_path)), live_path_(std::move(live_path)), db_(std::move(db)), words_(std::move(words)) {}
Rebuild::Rebuild(Rebuild&&) noexcept = default;
Rebuild& Rebuild::operator=(Rebuild&&) noexcept = default;
Rebuild::~Rebuild() = default;

StoreResult<void> Rebuild::insert_categories(std::span<const CategoryRow> categories) {
  if (!db_) return std::unexpected(cache_error("la reconstruction est close"));
  return in_transaction(*db_, [&] { return write_categories(*db_, categories); });
}

StoreResult<void> Rebuild::insert_page(std::span<const ProductRow> rows) {
  if (!db_) return std::unexpected(cache_error("la reconstruction est close"));
  auto written = in_transaction(*db_, [&] { return detail::write_products(*db_, rows, detail::WriteMode::append); });
  if (!written) return written;
  words_->stage(rows);
  return {};
}

StoreResult<void> Rebuild::index_words() {
  if (!db_) return std::unexpected(cache_error("la reconstruction est close"));
  words_->hand_over();
  return {};
}

StoreResult<void> Rebuild::complete(sqlite::Database& db, std::uint64_t cursor, std::string_view full_sync_at) {
  // Quotes are removed as the stored stamp has always been written without
  // them; the values themselves are bound, never spliced into the SQL.
  std::string stamp;
  for (char c : full_sync_at) {
    if (c != '\'') stamp.push_back(c);
  }
  // The other indexes first, while the word index's thread finishes: the
  // file is not the cache yet, so they need not share the last transaction.
  auto indexed = in_transaction(db, [&]() -> StoreResult<void> {
    TAVO_TRY_SQL(detail::complete_catalog_schema(db), cache_error);
    return {};
  });
  if (!indexed) return indexed;
  if (auto words = words_->complete(); !words) return words;
  TAVO_TRY_SQL(db.exec(kFinishPragmas), cache_error);
  if (auto attached = words_->attach(db); !attached) return attached;
  auto completed = in_transaction(db, [&]() -> StoreResult<void> {
    if (auto copied = detail::RebuildWords::copy_into(db); !copied) return copied;
    auto insert = db.prepare("INSERT INTO sync_state (key, value) VALUES ('cursor', ?1), ('full_sync_at', ?2)");
    if (!insert) return std::unexpected(cache_error(insert.error()));
    TAVO_TRY_SQL(insert->bind_text(1, std::to_string(cursor)), cache_error);
    TAVO_TRY_SQL(insert->bind_text(2, stamp), cache_error);
    TAVO_TRY_SQL(insert->run(), cache_error);
    return {};
  });
  if (!completed) return completed;
  // Detached first: the journal mode below would apply to the scratch too.
  if (auto detached = detail::RebuildWords::detach(db); !detached) return detached;
  TAVO_TRY_SQL(db.exec("PRAGMA journal_mode = WAL"), cache_error);
  return checkpoint_all(db);
}

StoreResult<bool> Rebuild::finish(Store& live, std::uint64_t cursor, std::string_view full_sync_at) && {
  if (!db_) return std::unexpected(cache_error("la reconstruction est close"));
  if (live.path_ != live_path_) return std::unexpected(cache_error("la reconstruction ne vise pas ce cache"));

  auto stamped = complete(*db_, cursor, full_sync_at);
  // The new file's connection is closed either way; on failure the ".new"
  // file stays for the next rebuild (or opening) to discard, and `live` is
  // untouched.
  db_.reset();
  words_.reset();
  if (!stamped) return std::unexpected(stamped.error());

  // The rename below is the only moment the cache changes: until it, the
  // live file is whole; after it, the new one is. A write-ahead log left
  // beside the live file would be replayed into the new file at the next
  // opening, so the live file first takes all its log in, and the log goes
  // before the rename.
  auto live_db = live.connection();
  if (!live_db) return std::unexpected(live_db.error());
  if (auto absorbed = checkpoint_all(**live_db); !absorbed) return std::unexpected(absorbed.error());
  live.db_.reset();
  detail::remove_side_files(live_path_);
  detail::remove_side_files(new_path_);
  std::error_code renamed;
  std::filesystem::rename(new_path_, live_path_, renamed);
  if (renamed) {
    // The live file is still there, whole: reopen it.
    if (auto reopened = Store::open(live_path_)) live = std::move(reopened->store);
    return std::unexpected(cache_error(renamed.message()));
  }

  auto reopened = Store::open(live_path_);
  if (!reopened) return std::unexpected(reopened.error());
  live = std::move(reopened->store);
  return reopened->needs_full_sync;
}

}  // namespace tavo_store
