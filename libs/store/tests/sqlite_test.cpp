/*
 * Runs the SQLite wrapper against real database files: values bound and read back, error texts,
 * transactions, the statement cache, a moved database, version counters and failed opens. The
 * fixture opens a fresh file in its own temporary directory for each test, so the tables named t
 * in different tests never meet. Calls give a value or an error, and the checks on step() use
 * value_or with the unwanted answer, so an error fails them as well. Several expected messages are
 * SQLite's own texts and are compared exactly.
 */
#include "tavo_store/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "tavo_base/testing/temp_dir.hpp"

namespace tavo_store::sqlite {
namespace {

using tavo_base::testing::TempDir;

class SqliteTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps googletest from running the test body, so the tests need not check
  // the open again.
  void SetUp() override {
    auto opened = Database::open(dir_ / "test.db");
    ASSERT_TRUE(opened) << opened.error().message;
    db_.emplace(std::move(*opened));
  }

  // Throws on an empty optional, so a test that has already reset db_ fails with a message instead
  // of undefined behaviour.
  Database& db() {
    if (!db_) throw std::logic_error("the test's database is not open");
    return *db_;
  }

  // The table name is concatenated because SQLite cannot bind an identifier as a parameter. A
  // value that cannot be read comes back as -1, which no real count equals.
  std::int64_t count(std::string_view table) {
    auto stmt = db().prepare("SELECT COUNT(*) FROM " + std::string(table));
    EXPECT_TRUE(stmt);
    EXPECT_TRUE(stmt->step().value_or(false));
    return stmt->column_int64(0).value_or(-1);
  }

  // How many statements the connection holds, cached ones included.
  int live_statements() {
    // A null statement asks SQLite for the connection's first prepared statement, a non-null one
    // for its successor, and a null answer ends the list.
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db().handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(db().handle(), s)) {
      ++n;
    }
    return n;
  }

  // Declared before db_, so it is destroyed after it: the connection closes while the directory
  // object still exists.
  TempDir dir_;
  // Empty until SetUp has opened the file; a test can also drop the connection early with reset().
  std::optional<Database> db_;
};

TEST_F(SqliteTest, BindAndReadRoundTrip) {
  ASSERT_TRUE(db().exec("CREATE TABLE t (i INTEGER, u INTEGER, d REAL, s TEXT, b BLOB, n TEXT)"));
  // The length is explicit because the constructor without one would stop at the NUL. In UTF-8 é
  // takes two bytes, and the NUL, quote, x and semicolon make six.
  const std::string text_with_nul("é\0\"x;", 6);
  const std::array<std::byte, 3> blob{std::byte{0}, std::byte{0xff}, std::byte{7}};
  struct Case {
    std::int64_t i;
    std::uint64_t u;
    double d;
    std::string s;
  };
  // SQLite integers are signed 64-bit, so the maximum and 2^63 + 5 do not fit as they are:
  // bind_uint64 and column_uint64 must agree on how to store them.
  const Case cases[] = {
      {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(), -0.5, ""},
      {std::numeric_limits<std::int64_t>::max(), (std::uint64_t{1} << 63) + 5, 1e300, text_with_nul},
      {0, 0, 0.1, "plain"},
  };
  for (const Case& c : cases) {
    // SQLite numbers :u one above the largest parameter so far, so it becomes parameter 2 and ?3
    // follows without a gap.
    auto insert = db().cached("INSERT INTO t (i, u, d, s, b, n) VALUES (?1, :u, ?3, ?4, ?5, ?6)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE((*insert)->bind_int64(1, c.i));
    ASSERT_TRUE((*insert)->bind_uint64(":u", c.u));
    ASSERT_TRUE((*insert)->bind_double(3, c.d));
    ASSERT_TRUE((*insert)->bind_text_ref(4, c.s));
    ASSERT_TRUE((*insert)->bind_blob(5, blob));
    ASSERT_TRUE((*insert)->bind_optional_text(6, std::nullopt));
    ASSERT_TRUE((*insert)->run());
    EXPECT_EQ(db().changes(), 1);
  }
  // The table has no INTEGER PRIMARY KEY, so three inserts get rowids 1, 2 and 3, the order in
  // which the select reads them back.
  EXPECT_EQ(db().last_insert_rowid(), 3);

  auto select = db().prepare("SELECT i, u, d, s, b, n FROM t ORDER BY rowid");
  ASSERT_TRUE(select);
  for (const Case& c : cases) {
    ASSERT_TRUE(select->step().value_or(false));
    EXPECT_EQ(select->column_int64(0).value(), c.i);
    EXPECT_EQ(select->column_uint64(1).value(), c.u);
    EXPECT_EQ(select->column_double(2).value(), c.d);
    // An empty text stays text, not NULL.
    EXPECT_EQ(select->column_type(3), ColumnType::text);
    EXPECT_EQ(select->column_text(3).value(), c.s);
    auto stored = select->column_blob(4).value();
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), blob.begin(), blob.end()));
    EXPECT_EQ(select->column_optional_text(5).value(), std::nullopt);
    EXPECT_EQ(select->column_optional_int64(5).value(), std::nullopt);

    // read_row fills its arguments from column 0 on. Four arguments read i, u, d and s, and leave
    // the last two columns unread without an error.
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::string s;
    ASSERT_TRUE(select->read_row(i, u, d, s));
    EXPECT_EQ(std::tie(i, u, d, s), std::tie(c.i, c.u, c.d, c.s));
  }
  // Only a successful step without a row gives false here; an error would turn into true and fail.
  EXPECT_FALSE(select->step().value_or(true));
}

// The readers check the stored type first. SQLite's own conversions would quietly read both NULL
// and 'abc' as the integer 0.
TEST_F(SqliteTest, ColumnReadersRefuseOtherTypes) {
  auto stmt = db().prepare("SELECT NULL AS missing, 'abc' AS word, 2 AS two, x'00' AS bytes");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value_or(false));

  auto null_as_int = stmt->column_int64(0);
  ASSERT_FALSE(null_as_int);
  EXPECT_EQ(null_as_int.error().message, "Invalid column type Null at index: 0, name: missing (Integer expected)");
  EXPECT_FALSE(stmt->column_text(0));
  EXPECT_FALSE(stmt->column_int64(1));
  EXPECT_FALSE(stmt->column_text(2));
  EXPECT_FALSE(stmt->column_text(3));
  // The optional reader lets NULL through and nothing more: a text is still an error.
  EXPECT_FALSE(stmt->column_optional_int64(1));
  // An integer widens to a double; nothing else converts.
  EXPECT_EQ(stmt->column_double(2).value(), 2.0);
  EXPECT_FALSE(stmt->column_double(1));
  EXPECT_FALSE(stmt->column_int64(4));  // no such column

  // read_row stops at the first mismatch and names it.
  std::string word;
  std::int64_t two = 0;
  std::string not_text;
  // Column 3 is a blob and would not fit not_text either, but the NULL in column 0 is met first.
  auto row = stmt->read_row(word, word, two, not_text);
  ASSERT_FALSE(row);
  EXPECT_NE(row.error().message.find("at index: 0"), std::string::npos);
}

TEST_F(SqliteTest, ErrorsCarrySqliteText) {
  auto bad = db().prepare("SELEC 1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "near \"SELEC\": syntax error");

  // A prepared text holds one statement: a second one is refused, while trailing blanks are
  // accepted.
  auto two = db().prepare("SELECT 1; SELECT 2");
  ASSERT_FALSE(two);
  EXPECT_TRUE(db().prepare("SELECT 1;  \n"));

  // A batch stops at its first failing statement.
  ASSERT_TRUE(db().exec("CREATE TABLE t (x INTEGER NOT NULL)"));
  // No transaction is open, so the first insert commits on its own and stays. The third never
  // runs, which leaves one row.
  auto batch = db().exec("INSERT INTO t VALUES (1); INSERT INTO t VALUES (NULL); INSERT INTO t VALUES (3);");
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error().message, "NOT NULL constraint failed: t.x");
  EXPECT_EQ(count("t"), 1);

  auto stmt = db().prepare("SELECT ?1");
  ASSERT_TRUE(stmt);
  auto out_of_range = stmt->bind_int64(2, 1);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().message, "column index out of range");
  // SQLite answers an unknown name with index 0 and no error text, so this message comes from the
  // wrapper.
  auto unknown_name = stmt->bind_int64(":nope", 1);
  ASSERT_FALSE(unknown_name);
  EXPECT_EQ(unknown_name.error().message, "Invalid parameter name: :nope");
}

TEST_F(SqliteTest, FailedStepLeavesStatementReusable) {
  ASSERT_TRUE(db().exec("CREATE TABLE t (x INTEGER PRIMARY KEY)"));
  auto insert = db().prepare("INSERT INTO t VALUES (?1)");
  ASSERT_TRUE(insert);
  ASSERT_TRUE(insert->bind_int64(1, 1));
  ASSERT_TRUE(insert->run());
  // The binding survives the first run, so this one inserts 1 again and hits the primary key.
  auto duplicate = insert->run();
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: t.x");
  // SQLite refuses to bind on a statement that was stepped and not reset, so this succeeds only if
  // the failed run reset it.
  ASSERT_TRUE(insert->bind_int64(1, 2));
  ASSERT_TRUE(insert->run());
  EXPECT_EQ(count("t"), 2);
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  ASSERT_TRUE(db().exec("CREATE TABLE t (x INTEGER)"));
  {
    // Nothing commits tx, so its destructor rolls the insert back at the end of the block.
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db().exec("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(db().in_transaction());
  }
  EXPECT_FALSE(db().in_transaction());
  EXPECT_EQ(count("t"), 0);

  {
    auto tx = Transaction::begin(db(), Transaction::Behavior::immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db().exec("INSERT INTO t VALUES (2)"));
    // After the commit the destructor has nothing to undo, and row 2 stays.
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(count("t"), 1);

  // A second BEGIN inside a transaction fails, and the first one still
  // rolls back on its own.
  {
    auto outer = Transaction::begin(db());
    ASSERT_TRUE(outer);
    ASSERT_TRUE(db().exec("INSERT INTO t VALUES (3)"));
    auto inner = Transaction::begin(db());
    ASSERT_FALSE(inner);
    EXPECT_EQ(inner.error().message, "cannot start a transaction within a transaction");
  }
  EXPECT_EQ(count("t"), 1);
}

TEST_F(SqliteTest, CachedStatementsAreReusedAndReset) {
  ASSERT_TRUE(db().exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
  constexpr std::string_view kSql = "SELECT x, ?1 FROM t ORDER BY x";
  sqlite3_stmt* first_handle = nullptr;
  {
    // The end of the block gives the statement back to the cache; the next block must get the same
    // handle.
    auto stmt = db().cached(kSql);
    ASSERT_TRUE(stmt);
    first_handle = (*stmt)->handle();
    ASSERT_TRUE((*stmt)->bind_int64(1, 42));
    // Left in the middle of its rows.
    ASSERT_TRUE((*stmt)->step().value_or(false));
    ASSERT_TRUE((*stmt)->step().value_or(false));
  }
  {
    auto stmt = db().cached(kSql);
    ASSERT_TRUE(stmt);
    EXPECT_EQ((*stmt)->handle(), first_handle);
    // Given back reset and unbound: the rows start again, ?1 is NULL.
    ASSERT_TRUE((*stmt)->step().value_or(false));
    EXPECT_EQ((*stmt)->column_int64(0).value(), 1);
    EXPECT_EQ((*stmt)->column_type(1), ColumnType::null);

    // The same text used twice at once gets a second statement.
    auto other = db().cached(kSql);
    ASSERT_TRUE(other);
    EXPECT_NE((*other)->handle(), (*stmt)->handle());
    ASSERT_TRUE((*other)->step().value_or(false));
    EXPECT_EQ((*other)->column_int64(0).value(), 1);
  }
  // Both statements went back on leaving the block, so the cache now holds the same text twice.
  EXPECT_EQ(live_statements(), 2);

  // Beyond the capacity the least recently used statements are finalized.
  db().set_cache_capacity(2);
  // Three new texts against a capacity of two: both kSql statements and SELECT 1 go, SELECT 2 and
  // SELECT 3 remain.
  for (std::string_view sql : {"SELECT 1", "SELECT 2", "SELECT 3"}) {
    ASSERT_TRUE(db().cached(sql));
  }
  EXPECT_EQ(live_statements(), 2);
  {
    auto third = db().cached("SELECT 3");
    ASSERT_TRUE(third);
    EXPECT_EQ(live_statements(), 2);  // taken from the cache, not prepared
  }
  // No statement is in use at this point, so flushing the cache leaves the connection with none.
  db().flush_cache();
  EXPECT_EQ(live_statements(), 0);
}

TEST_F(SqliteTest, CachedStatementSurvivesDatabaseMove) {
  {
    auto stmt = db().cached("SELECT 7");
    ASSERT_TRUE(stmt);
  }
  Database moved = std::move(db());
  // Destroying the moved-from object must not close the connection, which now belongs to moved.
  db_.reset();
  // Declared after moved, so it is given back before the database is destroyed.
  auto stmt = moved.cached("SELECT 7");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE((*stmt)->step().value_or(false));
  EXPECT_EQ((*stmt)->column_int64(0).value(), 7);
}

TEST_F(SqliteTest, UserVersionAndBusyTimeout) {
  EXPECT_EQ(db().user_version().value(), 0);
  ASSERT_TRUE(db().set_user_version(3));
  EXPECT_EQ(db().user_version().value(), 3);
  ASSERT_TRUE(db().set_busy_timeout(std::chrono::milliseconds(5000)));
}

TEST_F(SqliteTest, DataVersionMovesWithEveryChangeToTheMainDatabaseOnly) {
  ASSERT_TRUE(db().exec("PRAGMA journal_mode = WAL; CREATE TABLE t (x); CREATE TEMP TABLE scratch (y);"));
  auto version = [&] {
    auto value = db().data_version();
    EXPECT_TRUE(value) << value.error().message;
    return value.value_or(0);
  };
  const auto start = version();
  ASSERT_TRUE(db().exec("SELECT * FROM t; INSERT INTO scratch VALUES (1)"));
  EXPECT_EQ(version(), start);  // reads and TEMP writes leave it
  ASSERT_TRUE(db().exec("INSERT INTO t VALUES (1)"));
  const auto own = version();
  EXPECT_NE(own, start);
  {
    auto other = Database::open(dir_ / "test.db");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("INSERT INTO t VALUES (2)"));
  }
  // Compared with own and not with start, so the other connection's write must have moved the
  // value by itself.
  EXPECT_NE(version(), own);
}

TEST(SqliteOpen, UnopenablePathsGiveSqliteErrors) {
  TempDir dir;
  auto directory = Database::open(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "unable to open database file");

  // SQLite creates a missing file, but not the folders above it.
  auto missing_folder = Database::open(dir / "missing/x.db");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().message, "unable to open database file");

  // A read-only open cannot create the file, so an absent one is an error.
  auto read_only = Database::open(dir / "absent.db", OpenFlags::read_only);
  ASSERT_FALSE(read_only);

  // The temporary stream is destroyed at the end of this statement, so the bytes are on file
  // before the open.
  std::ofstream(dir / "garbage.db", std::ios::binary) << std::string(4096, 'G');
  auto garbage = Database::open(dir / "garbage.db");
  ASSERT_TRUE(garbage);  // SQLite reads the header lazily
  auto first_use = garbage->exec("PRAGMA journal_mode = WAL");
  ASSERT_FALSE(first_use);
  EXPECT_EQ(first_use.error().message, "file is not a database");
}

}  // namespace
}  // namespace tavo_store::sqlite
