#include "rebuild_words.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "catalog_schema.hpp"
#include "store_internal.hpp"

namespace tavo_store::detail {

namespace {

// The scratch file is thrown away whatever happens: it needs no crash
// safety, only the rollback of a failed write.
constexpr std::string_view kScratchPragmas = "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;";
constexpr std::string_view kInsertWords =
    "INSERT INTO products_fts (rowid, name, reference, ean13) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kSchema = "rebuild_words";
// The tables in which the full-text module keeps an index: copied whole,
// they are the index itself. Both files declare the table alike, so their
// formats are the same.
constexpr std::array<std::string_view, 4> kIndexTables = {"products_fts_data", "products_fts_idx",
                                                          "products_fts_docsize", "products_fts_config"};

}  // namespace

StoreResult<std::unique_ptr<RebuildWords>> RebuildWords::start(std::filesystem::path path) {
  remove_db_files(path);
  auto db = sqlite::Database::open(path);
  if (!db) return std::unexpected(cache_error(db.error()));
  TAVO_TRY_SQL(db->exec(kScratchPragmas), cache_error);
  TAVO_TRY_SQL(create_full_text_table(*db), cache_error);
  return std::unique_ptr<RebuildWords>(new RebuildWords(std::move(path), std::move(*db)));
}

RebuildWords::RebuildWords(std::filesystem::path path, sqlite::Database db)
    : path_(std::move(path)), db_(std::move(db)), thread_([this] { write_all(); }) {}

RebuildWords::~RebuildWords() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  db_.reset();
  remove_db_files(path_);
}

void RebuildWords::stage(std::span<const ProductRow> rows) {
  staged_.reserve(staged_.size() + rows.size());
  for (const auto& row : rows) staged_.push_back({row.id, row.name, row.reference, row.ean13});
}

void RebuildWords::hand_over() {
  if (staged_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::exchange(staged_, {}));
  }
  changed_.notify_all();
}

StoreResult<void> RebuildWords::complete() {
  hand_over();
  std::unique_lock lock(mutex_);
  closed_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_; });
  return result_;
}

std::optional<std::vector<WordRow>> RebuildWords::next_batch() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || closed_ || !waiting_.empty(); });
  if (stopping_ || waiting_.empty()) return std::nullopt;
  std::vector<WordRow> batch = std::move(waiting_.front());
  waiting_.pop_front();
  return batch;
}

StoreResult<void> RebuildWords::write_batches(sqlite::Database& db) {
  // One transaction for the whole index: every commit would leave a segment
  // that the following ones merge again.
  auto tx = sqlite::Transaction::begin(db);
  if (!tx) return std::unexpected(cache_error(tx.error()));
  {
    auto insert = db.cached(kInsertWords);
    if (!insert) return std::unexpected(cache_error(insert.error()));
    sqlite::Statement& stmt = insert->get();
    while (auto batch = next_batch()) {
      for (const WordRow& row : *batch) {
        TAVO_TRY_SQL(stmt.bind_uint64(1, row.id), cache_error);
        TAVO_TRY_SQL(stmt.bind_text_ref(2, row.name), cache_error);
        TAVO_TRY_SQL(stmt.bind_text_ref(3, row.reference), cache_error);
        TAVO_TRY_SQL(stmt.bind_text_ref(4, row.ean13), cache_error);
        TAVO_TRY_SQL(stmt.run(), cache_error);
      }
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return {};  // abandoned: the file is deleted unfinished
  }
  TAVO_TRY_SQL(tx->commit(), cache_error);
  return {};
}

void RebuildWords::write_all() {
  StoreResult<void> written;
  try {
    if (db_) written = write_batches(*db_);
  } catch (const std::exception& failure) {
    // Nothing may escape the thread; the rebuild gets it as its failure.
    written = std::unexpected(cache_error(failure.what()));
  }
  db_.reset();  // closed before anyone else opens the file
  {
    std::lock_guard lock(mutex_);
    result_ = std::move(written);
    done_ = true;
  }
  changed_.notify_all();
}

StoreResult<void> RebuildWords::attach(sqlite::Database& db) const {
  auto stmt = db.prepare("ATTACH DATABASE ?1 AS " + std::string(kSchema));
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(stmt->bind_text(1, path_.native()), cache_error);
  TAVO_TRY_SQL(stmt->run(), cache_error);
  return {};
}

StoreResult<void> RebuildWords::copy_into(sqlite::Database& db) {
  for (const std::string_view table : kIndexTables) {
    const std::string name(table);
    TAVO_TRY_SQL(db.exec("DELETE FROM main." + name + "; INSERT INTO main." + name + " SELECT * FROM " +
                         std::string(kSchema) + "." + name + ";"),
                 cache_error);
  }
  return {};
}

StoreResult<void> RebuildWords::detach(sqlite::Database& db) {
  TAVO_TRY_SQL(db.exec("DETACH DATABASE " + std::string(kSchema)), cache_error);
  return {};
}

}  // namespace tavo_store::detail
