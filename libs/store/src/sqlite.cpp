/*
 * Wraps the SQLite C interface in owning types that return failures as values. A Database owns the
 * connection and a small cache of idle statements: prepare hands out a statement the caller keeps,
 * cached lends one that goes back when its handle is destroyed. Values enter through the bind
 * methods, and rows come out through step and the typed column readers, which check the stored
 * type before reading. A Transaction rolls back on destruction unless it was committed. It points
 * to its Database, and a CachedStatement to the cache inside, so neither may outlive the Database.
 */
#include "tavo_store/sqlite.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <tuple>

namespace tavo_store::sqlite {

namespace {

constexpr std::size_t kDefaultCacheCapacity = 16;

// SQLite counts every allocation of every connection under one
// process-wide lock unless told otherwise, before its first use: connections
// that write on several threads at once (a rebuild's rows and its word
// index, a sync beside the grid) would take turns at every allocation. The
// counts feed only sqlite3_memory_used() and its like, which nothing here
// reads. Once SQLite is in use the setting is refused, harmlessly.
void configure_library() {
  // sqlite3_config is not thread-safe and has to come before the library is initialised, so the
  // first open on any thread makes the call and the others wait for it.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// SQLite keeps one message per connection and later calls overwrite it, so this must run right
// after the failing call. The handle is null when an open could not even allocate it; the general
// text for the code is used then.
Error connection_error(sqlite3* db, int rc) {
  if (db == nullptr) return Error{rc, sqlite3_errstr(rc)};
  return Error{rc, sqlite3_errmsg(db)};
}

ColumnType to_column_type(int type) {
  switch (type) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
  }
}

// What may follow the one statement handed to prepare: blanks and stray
// semicolons only, so a second statement is never silently ignored.
bool only_blanks(const char* begin, const char* end) {
  // "SELECT 1; \n" passes, but "SELECT 1; -- x" is refused: a comment after the semicolon counts
  // as more text.
  return std::all_of(begin, end, [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';';
  });
}

// SQLite takes the length as an int and reads a negative one as "up to the NUL". The -1 therefore
// means too long, and callers must test for it before passing the length on.
int checked_length(std::string_view text) {
  return text.size() > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(text.size());
}

}  // namespace

std::string_view column_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::integer: return "Integer";
    case ColumnType::real: return "Real";
    case ColumnType::text: return "Text";
    case ColumnType::blob: return "Blob";
    case ColumnType::null: return "Null";
  }
  return "Null";
}

// ---------------------------------------------------------------------------
// Statement

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-assignment would finalize the statement and then keep the dangling
  // handle.
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

// A moved-from statement holds null, which sqlite3_finalize accepts as a no-op.
Statement::~Statement() { sqlite3_finalize(stmt_); }

// The text still shows its parameters as written, without the bound values. The view points into
// the statement and ends with it.
std::string_view Statement::sql() const {
  const char* text = sqlite3_sql(stmt_);
  return text == nullptr ? std::string_view{} : std::string_view{text};
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

// The name includes its prefix, as in ":id". Parameters are numbered from 1, which leaves 0 free
// to mean not found.
Result<int> Statement::parameter_index(const char* name) const {
  int index = sqlite3_bind_parameter_index(stmt_, name);
  if (index == 0) {
    return std::unexpected(Error{SQLITE_RANGE, std::string("Invalid parameter name: ") + name});
  }
  return index;
}

// The connection is looked up from the statement itself, so errors still read correctly after the
// Database object has been moved.
Error Statement::last_error(int rc) const { return connection_error(sqlite3_db_handle(stmt_), rc); }

// Binding to a statement that has been stepped and not yet reset ends here with SQLITE_MISUSE. run
// resets on its way out; after a bare step the caller has to do it.
Status Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
  return {};
}

// A name wins over an index. The index is not checked here: SQLite itself answers SQLITE_RANGE to
// one that does not exist.
Result<int> Statement::resolve(Param param) const {
  if (param.name() != nullptr) return parameter_index(param.name());
  return param.index();
}

Status Statement::bind_int64(Param param, std::int64_t value) {
  auto index = resolve(param);
  if (!index) return std::unexpected(std::move(index.error()));
  return check_bind(sqlite3_bind_int64(stmt_, *index, value));
}

// SQLite has no unsigned integers, so the bits are kept and the sign changes: 18446744073709551615
// is stored as -1, and column_uint64 turns it back. Comparisons and sorting in SQL see the
// negative number.
Status Statement::bind_uint64(Param param, std::uint64_t value) {
  return bind_int64(param, static_cast<std::int64_t>(value));
}

Status Statement::bind_double(Param param, double value) {
  auto index = resolve(param);
  if (!index) return std::unexpected(std::move(index.error()));
  return check_bind(sqlite3_bind_double(stmt_, *index, value));
}

Status Statement::bind_text(Param param, std::string_view value) {
  auto index = resolve(param);
  if (!index) return std::unexpected(std::move(index.error()));
  // An empty view may have no data pointer; SQLite would read that as NULL.
  const char* data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's text may go
  // away at once.
  return check_bind(sqlite3_bind_text64(stmt_, *index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// Like bind_text but without the copy: the bytes must stay alive and unchanged until the parameter
// is bound again, the bindings are cleared or the statement is finalized. A reset alone does not
// release them.
Status Statement::bind_text_ref(Param param, std::string_view value) {
  auto index = resolve(param);
  if (!index) return std::unexpected(std::move(index.error()));
  const char* data = value.data() != nullptr ? value.data() : "";
  return check_bind(sqlite3_bind_text64(stmt_, *index, data, value.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Status Statement::bind_blob(Param param, std::span<const std::byte> value) {
  auto index = resolve(param);
  if (!index) return std::unexpected(std::move(index.error()));
  // Likewise an empty blob stays a zero-length blob, not NULL.
  if (value.empty()) return check_bind(sqlite3_bind_zeroblob(stmt_, *index, 0));
  return check_bind(sqlite3_bind_blob64(stmt_, *index, value.data(), value.size(), SQLITE_TRANSIENT));
}

Status Statement::bind_null(Param param) {
  auto index = resolve(param);
  if (!index) return std::unexpected(std::move(index.error()));
  return check_bind(sqlite3_bind_null(stmt_, *index));
}

Status Statement::bind_optional_int64(Param param, const std::optional<std::int64_t>& value) {
  return value ? bind_int64(param, *value) : bind_null(param);
}

// An empty string stays an empty TEXT value; a missing one becomes NULL.
Status Statement::bind_optional_text(Param param, const std::optional<std::string>& value) {
  return value ? bind_text(param, *value) : bind_null(param);
}

// True means a row is ready, and its columns can be read until the next step or reset. The
// statement is not reset here: one left in the middle of its rows keeps its read open.
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(last_error(rc));
}

// Steps to the end, dropping any rows, and resets, so a loop can bind and run the same statement
// again. Bindings survive the reset: a parameter not bound again keeps its previous value.
Status Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) {
      // The reset repeats the step's error; the step's own is returned.
      std::ignore = reset();
      return std::unexpected(std::move(row.error()));
    }
    if (!*row) return reset();
  }
}

// SQLite may return the last step's error here although the reset itself took effect.
Status Statement::reset() {
  int rc = sqlite3_reset(stmt_);
  if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
  return {};
}

void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

// This is the type of the value in the current row, not the column's declared type. SQLite leaves
// it undefined once a value has been converted, so the readers below check it before they read.
ColumnType Statement::column_type(int column) const { return to_column_type(sqlite3_column_type(stmt_, column)); }

std::string_view Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name == nullptr ? std::string_view{} : std::string_view{name};
}

// Asking for null at column 9 of a two-column row gives false, so column_optional_int64 goes on to
// column_int64 and reports SQLITE_RANGE instead of passing a wrong index off as a missing value.
bool Statement::holds(int column, ColumnType type) const {
  // SQLite answers NULL for a column out of range: only that type needs the
  // range checked.
  if (type != ColumnType::null) return column_type(column) == type;
  return column >= 0 && column < column_count() && column_type(column) == type;
}

// The range is tested first because a wrong index would otherwise be described as a Null column. A
// text found where a number was wanted reads "Invalid column type Text at index: 0, name: id
// (Integer expected)".
Error Statement::type_error(int column, ColumnType wanted) const {
  if (column < 0 || column >= column_count()) {
    return Error{SQLITE_RANGE, "Invalid column index: " + std::to_string(column)};
  }
  std::string message = "Invalid column type ";
  message += column_type_name(column_type(column));
  message += " at index: ";
  message += std::to_string(column);
  message += ", name: ";
  message += column_name(column);
  message += " (";
  message += column_type_name(wanted);
  message += " expected)";
  return Error{SQLITE_MISMATCH, std::move(message)};
}

// Without the check SQLite would convert silently: the text 'abc' would read as 0, and so would
// NULL.
Result<std::int64_t> Statement::column_int64(int column) const {
  if (!holds(column, ColumnType::integer)) {
    return std::unexpected(type_error(column, ColumnType::integer));
  }
  return sqlite3_column_int64(stmt_, column);
}

Result<std::uint64_t> Statement::column_uint64(int column) const {
  auto value = column_int64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint64_t>(*value);
}

// Integers are accepted too, since an SQL expression may yield 5 where 5.0 is meant; NULL and text
// are refused.
Result<double> Statement::column_double(int column) const {
  if (!holds(column, ColumnType::real) && !holds(column, ColumnType::integer)) {
    return std::unexpected(type_error(column, ColumnType::real));
  }
  return sqlite3_column_double(stmt_, column);
}

// The view points into SQLite's memory and ends at the next step, reset or finalize; column_text
// makes a copy that lasts.
Result<std::string_view> Statement::column_text_view(int column) const {
  if (!holds(column, ColumnType::text)) {
    return std::unexpected(type_error(column, ColumnType::text));
  }
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // Asked after the text, so that it counts the bytes of the UTF-8 form just fetched. With an
  // explicit size, a NUL inside the value does not cut it short.
  int size = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr) {
    // Only an out-of-memory leaves a TEXT value without its bytes.
    return std::unexpected(last_error(SQLITE_NOMEM));
  }
  return std::string_view{reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

Result<std::string> Statement::column_text(int column) const {
  auto view = column_text_view(column);
  if (!view) return std::unexpected(std::move(view.error()));
  return std::string{*view};
}

Result<std::vector<std::byte>> Statement::column_blob(int column) const {
  if (!holds(column, ColumnType::blob)) {
    return std::unexpected(type_error(column, ColumnType::blob));
  }
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  // SQLite returns a null pointer for a zero-length blob.
  if (data == nullptr || size <= 0) return std::vector<std::byte>{};
  const auto* bytes = static_cast<const std::byte*>(data);
  return std::vector<std::byte>(bytes, bytes + size);
}

Result<std::optional<std::int64_t>> Statement::column_optional_int64(int column) const {
  if (holds(column, ColumnType::null)) return std::nullopt;
  auto value = column_int64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  return *value;
}

Result<std::optional<std::string>> Statement::column_optional_text(int column) const {
  if (holds(column, ColumnType::null)) return std::nullopt;
  auto value = column_text(column);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value);
}

namespace {

// On failure the target keeps its old value.
template <typename T>
Status assign(Result<T> value, T& out) {
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

}  // namespace

// The target's type picks the reader, so each overload keeps that reader's type rules: a plain
// target refuses NULL, an optional one takes it.
Status Statement::column_into(int column, std::int64_t& out) const { return assign(column_int64(column), out); }
Status Statement::column_into(int column, std::uint64_t& out) const { return assign(column_uint64(column), out); }
Status Statement::column_into(int column, double& out) const { return assign(column_double(column), out); }
Status Statement::column_into(int column, std::string& out) const {
  auto view = column_text_view(column);
  if (!view) return std::unexpected(std::move(view.error()));
  // Copies straight from the view, which lets a string reused over many rows keep its buffer.
  out.assign(*view);
  return {};
}
Status Statement::column_into(int column, std::optional<std::int64_t>& out) const {
  return assign(column_optional_int64(column), out);
}
Status Statement::column_into(int column, std::optional<std::string>& out) const {
  return assign(column_optional_text(column), out);
}

// ---------------------------------------------------------------------------
// Statement cache

// Idle statements, least recently used first. The capacity is small (tens of
// statements), so a linear scan beats hashing and taking or giving back a
// statement allocates nothing: the key string travels with the handle.
class StatementCache {
 public:
  // The key is the exact SQL text: the same query with different spacing is another entry.
  struct Entry {
    std::string sql;
    Statement stmt;
  };

  // A statement leaves the list while it is lent, so two holders cannot step the same one. A
  // second request for the same SQL meanwhile finds nothing, and cached prepares another. The
  // search starts with the most recently returned.
  std::optional<Entry> take(std::string_view sql) {
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->sql == sql) {
        Entry entry = std::move(*it);
        // A reverse iterator's base lies one element further on: for a match at index 1, it.base()
        // is index 2 and std::next(it).base() is index 1, the one to erase.
        idle_.erase(std::next(it).base());
        return entry;
      }
    }
    return std::nullopt;
  }

  void give_back(std::string sql, Statement stmt) {
    // The result of reset repeats the last step's error, which its caller
    // has already seen.
    std::ignore = stmt.reset();
    // Drops values the next borrower might forget to bind, and the pointers left by bind_text_ref,
    // whose text may be gone by then.
    stmt.clear_bindings();
    // Must come before the eviction below, which would erase from an empty list at capacity 0. The
    // statement is finalized as the parameter goes out of scope.
    if (capacity_ == 0) return;
    if (idle_.size() >= capacity_) idle_.erase(idle_.begin());
    idle_.push_back(Entry{std::move(sql), std::move(stmt)});
  }

  void set_capacity(std::size_t capacity) {
    capacity_ = capacity;
    if (idle_.size() > capacity_) {
      // Drops the oldest: going from 16 idle statements to a capacity of 4 finalizes the first 12.
      idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(idle_.size() - capacity_));
    }
    // Room for a full list is taken now, so give_back does not have to grow it.
    idle_.reserve(capacity_);
  }

  std::size_t capacity() const { return capacity_; }
  // Statements on loan are not touched and join the list again when they return.
  void clear() { idle_.clear(); }

 private:
  std::vector<Entry> idle_;
  std::size_t capacity_ = 0;
};

// Clearing the source's cache pointer leaves a single handle to give the statement back.
CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : cache_(std::exchange(other.cache_, nullptr)), sql_(std::move(other.sql_)), stmt_(std::move(other.stmt_)) {}

CachedStatement::~CachedStatement() {
  if (cache_ != nullptr && stmt_.valid()) cache_->give_back(std::move(sql_), std::move(stmt_));
}

// ---------------------------------------------------------------------------
// Database

Database::Database(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>()) {
  cache_->set_capacity(kDefaultCacheCapacity);
}

// The cache lives on the heap and keeps its address, so statements on loan survive the move. A
// Transaction holds the address of the Database itself, so none may be open across it.
Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    cache_.reset();
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Database::~Database() {
  // Cached statements first: a connection closes only once its statements
  // are finalized.
  cache_.reset();
  // With a statement from prepare still alive, sqlite3_close_v2 puts off the real close until that
  // one is finalized. After a move the handle is null and this does nothing.
  sqlite3_close_v2(db_);
}

Result<Database> Database::open(const std::filesystem::path& path, OpenFlags flags) {
  const std::string& name = path.native();
  // c_str() would end at the NUL, and SQLite would open a file with a shorter name than the one
  // asked for.
  if (name.find('\0') != std::string::npos) {
    return std::unexpected(Error{SQLITE_CANTOPEN, "unable to open database file: the path holds a NUL byte"});
  }
  int sqlite_flags = 0;
  if (has_flag(flags, OpenFlags::read_only)) sqlite_flags |= SQLITE_OPEN_READONLY;
  if (has_flag(flags, OpenFlags::read_write)) sqlite_flags |= SQLITE_OPEN_READWRITE;
  if (has_flag(flags, OpenFlags::create)) sqlite_flags |= SQLITE_OPEN_CREATE;
  // Without SQLite's own mutex, a connection must not be used by two threads at the same time.
  if (has_flag(flags, OpenFlags::no_mutex)) sqlite_flags |= SQLITE_OPEN_NOMUTEX;

  configure_library();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &db, sqlite_flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed:
    // read first, then close.
    Error error = connection_error(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  return Database(db);
}

// Runs the statements one by one and stops at the first failure. Those before it stay in effect
// unless a transaction surrounds them.
Status Database::exec(std::string_view sql) {
  if (checked_length(sql) < 0) return std::unexpected(Error{SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG)});
  const char* next = sql.data();
  const char* end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Each statement is compiled after the previous one has run, so a script may create a table
    // and then fill it. The length check above keeps this cast in range.
    int rc = sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &raw, &tail);
    if (rc != SQLITE_OK) return std::unexpected(connection_error(db_, rc));
    next = tail;
    if (raw == nullptr) continue;  // blanks or a comment
    Statement stmt(raw);
    auto done = stmt.run();
    if (!done) return done;
  }
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) { return prepare_with(sql, 0); }

Result<Statement> Database::prepare_with(std::string_view sql, unsigned prepare_flags) {
  int length = checked_length(sql);
  if (length < 0) return std::unexpected(Error{SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG)});
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // The length travels beside the text, which needs no terminating NUL.
  // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage)
  int rc = sqlite3_prepare_v3(db_, sql.data(), length, prepare_flags, &raw, &tail);
  if (rc != SQLITE_OK) return std::unexpected(connection_error(db_, rc));
  // Owned before the checks below, so that a refused statement is finalized on the way out.
  Statement stmt(raw);
  if (raw == nullptr) return std::unexpected(Error{SQLITE_MISUSE, "no SQL statement to prepare"});
  if (!only_blanks(tail, sql.data() + sql.size())) {
    return std::unexpected(Error{SQLITE_MISUSE, "Multiple statements provided"});
  }
  return stmt;
}

// A miss prepares the statement, which enters the cache when the handle is destroyed, not here.
// SQL that fails to prepare is not remembered.
Result<CachedStatement> Database::cached(std::string_view sql) {
  if (auto entry = cache_->take(sql)) {
    return CachedStatement(cache_.get(), std::move(entry->sql), std::move(entry->stmt));
  }
  // Kept for the connection's lifetime, so SQLite may place it outside its
  // short-lived lookaside memory.
  auto stmt = prepare_with(sql, SQLITE_PREPARE_PERSISTENT);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return CachedStatement(cache_.get(), std::string(sql), std::move(*stmt));
}

// At 0 cached still works, but a returned statement is finalized instead of kept.
void Database::set_cache_capacity(std::size_t capacity) { cache_->set_capacity(capacity); }

std::size_t Database::cache_capacity() const { return cache_->capacity(); }

void Database::flush_cache() { cache_->clear(); }

Status Database::set_busy_timeout(std::chrono::milliseconds timeout) {
  // A negative timeout becomes 0, which means no waiting; one too large for an int becomes INT_MAX
  // milliseconds, nearly 25 days.
  auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
  int rc = sqlite3_busy_timeout(db_, static_cast<int>(ms));
  if (rc != SQLITE_OK) return std::unexpected(connection_error(db_, rc));
  return {};
}

// When on, errors carry detail in the higher bits: SQLITE_BUSY_SNAPSHOT is 517, that is 5
// (SQLITE_BUSY) plus 2 times 256. Code that compares with the basic codes must then mask with
// 0xff.
void Database::set_extended_result_codes(bool on) { sqlite3_extended_result_codes(db_, on ? 1 : 0); }

// A newly created database answers 0.
Result<std::int64_t> Database::user_version() {
  auto stmt = prepare("PRAGMA user_version");
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(Error{SQLITE_ERROR, "PRAGMA user_version returned no row"});
  return stmt->column_int64(0);
}

Status Database::set_user_version(std::int64_t version) {
  // A pragma takes no parameters; the value is a formatted integer.
  return exec("PRAGMA user_version = " + std::to_string(version));
}

Result<std::uint64_t> Database::data_version() {
  // The pragma sees other connections' commits but not this one's; the
  // pager's own counter, refreshed by the pragma's read, sees both.
  auto stmt = cached("PRAGMA data_version");
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  // This step has to come before the file control below, which would otherwise return a counter
  // not yet refreshed.
  auto row = stmt->get().step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(Error{SQLITE_ERROR, "PRAGMA data_version returned no row"});
  auto others = stmt->get().column_int64(0);
  if (!others) return std::unexpected(std::move(others.error()));
  unsigned int pager = 0;
  int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &pager);
  if (rc != SQLITE_OK) return std::unexpected(connection_error(db_, rc));
  return (static_cast<std::uint64_t>(*others) << 32) ^ pager;
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

// SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, including a
// rollback of its own.
bool Database::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Error Database::last_error() const { return connection_error(db_, sqlite3_errcode(db_)); }

// ---------------------------------------------------------------------------
// Transaction

Result<Transaction> Transaction::begin(Database& db, Behavior behavior) {
  // A deferred transaction takes no lock until its first read or write, so a busy database may
  // show up there rather than here; immediate asks for the write lock at once. BEGIN fails inside
  // an open transaction, so they do not nest.
  std::string_view sql = "BEGIN DEFERRED";
  if (behavior == Behavior::immediate) sql = "BEGIN IMMEDIATE";
  if (behavior == Behavior::exclusive) sql = "BEGIN EXCLUSIVE";
  auto begun = db.exec(sql);
  if (!begun) return std::unexpected(std::move(begun.error()));
  return Transaction(&db);
}

// A failed rollback leaves nothing to do: SQLite rolls back on its own when
// the connection closes.
Transaction::~Transaction() { std::ignore = rollback(); }

Status Transaction::commit() {
  // Already committed or rolled back: a repeated call succeeds without doing anything.
  if (db_ == nullptr) return {};
  auto committed = db_->exec("COMMIT");
  // A failed COMMIT (SQLITE_BUSY) may leave the transaction open: the
  // destructor then rolls it back.
  if (committed) db_ = nullptr;
  return committed;
}

Status Transaction::rollback() {
  // Cleared before the attempt, so a rollback that fails is not tried again by the destructor.
  Database* db = std::exchange(db_, nullptr);
  // SQLite may have rolled back already on its own (after some errors).
  if (db == nullptr || !db->in_transaction()) return {};
  return db->exec("ROLLBACK");
}

}  // namespace tavo_store::sqlite
