#pragma once
// A thin RAII layer over the SQLite C API, shared by the catalog cache, the
// sales cache and the change journal. It adds ownership (every handle is
// closed or finalized by its destructor), errors as values carrying SQLite's
// own text, type-checked column reads and a small prepared-statement cache.
// It adds no locking: a connection is used by one thread at a time, which
// the owner of each database guarantees.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavo_store::sqlite {

// A failure as SQLite reports it: its result code and its own message
// (sqlite3_errmsg, or sqlite3_errstr when no connection exists). Callers
// prefix the message with their database's name.
struct Error {
  int code = 0;
  std::string message;

  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

enum class OpenFlags : unsigned {
  read_only = 1u << 0,
  read_write = 1u << 1,
  create = 1u << 2,
  // The connection mutex is off: the owner serialises use of the connection.
  no_mutex = 1u << 3,
};

constexpr OpenFlags operator|(OpenFlags a, OpenFlags b) {
  return static_cast<OpenFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_flag(OpenFlags set, OpenFlags flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

inline constexpr OpenFlags kDefaultOpenFlags = OpenFlags::read_write | OpenFlags::create | OpenFlags::no_mutex;

enum class ColumnType { integer, real, text, blob, null };

std::string_view column_type_name(ColumnType type);

// A parameter named by its 1-based index or by its name (":limit", "?1").
class Param {
 public:
  Param(int index) : index_(index) {}       // NOLINT: implicit on purpose
  Param(const char* name) : name_(name) {}  // NOLINT: implicit on purpose

  int index() const { return index_; }
  const char* name() const { return name_; }

 private:
  int index_ = 0;
  const char* name_ = nullptr;
};

class Database;

// One prepared statement; finalized by its destructor.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  bool valid() const { return stmt_ != nullptr; }
  std::string_view sql() const;
  int parameter_count() const;
  Result<int> parameter_index(const char* name) const;

  // Texts and blobs are copied by SQLite, so the arguments may die at once.
  Status bind_int64(Param param, std::int64_t value);
  // Stored as the signed integer with the same 64 bits, so ids above 2^63
  // come back unchanged through column_uint64.
  Status bind_uint64(Param param, std::uint64_t value);
  Status bind_double(Param param, double value);
  Status bind_text(Param param, std::string_view value);
  // Binds without a copy: SQLite reads `value` in place, so its bytes must
  // outlive every step until the parameter is bound again or cleared.
  Status bind_text_ref(Param param, std::string_view value);
  Status bind_blob(Param param, std::span<const std::byte> value);
  Status bind_null(Param param);
  Status bind_optional_int64(Param param, const std::optional<std::int64_t>& value);
  Status bind_optional_text(Param param, const std::optional<std::string>& value);

  // True when a row is ready, false when the statement has run to its end.
  Result<bool> step();
  // Runs a statement that returns no rows to its end, then resets it so it
  // can be bound and run again (also after a failure).
  Status run();

  // Makes the statement ready to run again; bindings are kept.
  Status reset();
  void clear_bindings();

  // Readers of the current row, 0-based. Each checks the stored type and
  // refuses a mismatch (NULL included) rather than converting silently.
  int column_count() const;
  ColumnType column_type(int column) const;
  std::string_view column_name(int column) const;
  Result<std::int64_t> column_int64(int column) const;
  Result<std::uint64_t> column_uint64(int column) const;
  // Integers are accepted too and widened.
  Result<double> column_double(int column) const;
  Result<std::string> column_text(int column) const;
  // Valid until the next step, reset or column read of another type.
  Result<std::string_view> column_text_view(int column) const;
  Result<std::vector<std::byte>> column_blob(int column) const;
  Result<std::optional<std::int64_t>> column_optional_int64(int column) const;
  Result<std::optional<std::string>> column_optional_text(int column) const;

  // The same readers writing into `out`, so a whole row reads in one call:
  //   stmt.read_row(row.id, row.name, row.price)  // columns 0, 1, 2
  Status column_into(int column, std::int64_t& out) const;
  Status column_into(int column, std::uint64_t& out) const;
  Status column_into(int column, double& out) const;
  Status column_into(int column, std::string& out) const;
  Status column_into(int column, std::optional<std::int64_t>& out) const;
  Status column_into(int column, std::optional<std::string>& out) const;

  // Reads columns 0, 1, 2… into `outs` in order; stops at the first failure.
  template <typename... Outs>
  Status read_row(Outs&... outs) const {
    Status status;
    int column = 0;
    auto read_one = [&](auto& out) {
      if (status) status = column_into(column, out);
      ++column;
    };
    (read_one(outs), ...);
    return status;
  }

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  Status check_bind(int rc) const;
  Result<int> resolve(Param param) const;
  bool holds(int column, ColumnType type) const;
  Error type_error(int column, ColumnType wanted) const;
  Error last_error(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
};

class StatementCache;

// A statement taken from the connection's cache: used like a Statement and
// given back, reset and with its bindings cleared, when it goes out of
// scope. It must not outlive its Database.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement& operator*() { return stmt_; }
  Statement* operator->() { return &stmt_; }
  Statement& get() { return stmt_; }

 private:
  friend class Database;
  CachedStatement(StatementCache* cache, std::string sql, Statement stmt)
      : cache_(cache), sql_(std::move(sql)), stmt_(std::move(stmt)) {}

  StatementCache* cache_;
  std::string sql_;
  Statement stmt_;
};

// One connection; closed by its destructor, after every cached statement.
class Database {
 public:
  static Result<Database> open(const std::filesystem::path& path, OpenFlags flags = kDefaultOpenFlags);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs every statement of `sql` in turn; the first failure stops the batch.
  Status exec(std::string_view sql);

  Result<Statement> prepare(std::string_view sql);
  // The statement for `sql` from the cache, prepared on first use. Two
  // handles for the same text may be out at once; each gets its own
  // statement. The least recently used statements beyond the capacity are
  // finalized.
  Result<CachedStatement> cached(std::string_view sql);
  void set_cache_capacity(std::size_t capacity);
  std::size_t cache_capacity() const;
  // Finalizes every idle cached statement.
  void flush_cache();

  Status set_busy_timeout(std::chrono::milliseconds timeout);
  void set_extended_result_codes(bool on);

  Result<std::int64_t> user_version();
  Status set_user_version(std::int64_t version);

  // A number that changes whenever the main database's content changes,
  // through this connection or through any other, and only then (the TEMP
  // tables do not count). Reading it opens and closes a read transaction.
  Result<std::uint64_t> data_version();

  std::int64_t last_insert_rowid() const;
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  bool in_transaction() const;

  // The connection's current error, for code that calls the C API directly.
  Error last_error() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db);
  Result<Statement> prepare_with(std::string_view sql, unsigned prepare_flags);

  sqlite3* db_ = nullptr;
  // On the heap so that cached handles keep a stable pointer when the
  // Database object itself moves.
  std::unique_ptr<StatementCache> cache_;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  enum class Behavior { deferred, immediate, exclusive };

  static Result<Transaction> begin(Database& db, Behavior behavior = Behavior::deferred);

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Status commit();
  Status rollback();

 private:
  explicit Transaction(Database* db) : db_(db) {}

  Database* db_;
};

}  // namespace tavo_store::sqlite
