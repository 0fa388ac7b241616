/*
 * Exercises SalesStore, an SQLite cache of orders, customers and small lists, against real files
 * in temporary folders. The first group opens stores directly and checks the file itself: its
 * schema, its reopening, its replacement and a failed open. The second group starts from an empty
 * store built by the fixture, fills it through upserts and set_lists, then reads it back as
 * decoded rows, as joined JSON text or as a sales report. The two row-reading paths are held
 * against each other, so a change to the encoding or the order must reach both. Some tests go
 * through connection() to plant damaged rows or another version number.
 */
#include "tavo_store/sales_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "tavo_base/json.hpp"
#include "tavo_base/testing/temp_dir.hpp"

namespace tavo_store::sales {
namespace {

namespace fs = std::filesystem;
using tavo_base::testing::TempDir;

// Reads one value over a second connection, so the answer comes from the file and not from the
// store's own handle. Failures come back as marker strings, which then show up in the EXPECT_EQ
// output; a statement that does not prepare and a step that errors both read as "<no row>".
std::string scalar_text(const fs::path& path, std::string_view sql) {
  auto db = sqlite::Database::open(path);
  if (!db) return "<no db>";
  auto stmt = db->prepare(sql);
  if (!stmt || !stmt->step().value_or(false)) return "<no row>";
  return stmt->column_text(0).value_or("<not text>");
}

TEST(SalesStoreTest, NewFileGetsVersion1TheSchemaAndWal) {
  TempDir dir;
  auto opened = SalesStore::open(dir / "shop-sales.db");
  ASSERT_TRUE(opened.has_value()) << opened.error().debug();
  // user_version is an integer, so the cast gives column_text a text column to read.
  EXPECT_EQ(scalar_text(dir / "shop-sales.db", "SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "1");
  // WAL mode is recorded in the database file, which is why a separate connection can see it.
  EXPECT_EQ(scalar_text(dir / "shop-sales.db", "PRAGMA journal_mode"), "wal");
  // Tables and indexes are listed together in name order, so adding or renaming either changes
  // this string. SQLite itself creates sqlite_autoindex_state_1 to enforce a uniqueness constraint
  // on the state table.
  EXPECT_EQ(scalar_text(dir / "shop-sales.db",
                        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master ORDER BY name)"),
            "customers,orders,orders_customer,orders_date,orders_state,sqlite_autoindex_state_1,state");
}

TEST(SalesStoreTest, StateKeepsTheLastValueAndSurvivesReopening) {
  TempDir dir;
  {
    auto opened = SalesStore::open(dir / "s.db");
    ASSERT_TRUE(opened.has_value());
    // A key that was never set is a successful read holding no value, not an error.
    EXPECT_EQ(opened->state("cursor").value(), std::optional<std::string>{});
    ASSERT_TRUE(opened->set_state("cursor", "10").has_value());
    ASSERT_TRUE(opened->set_state("cursor", "12").has_value());
    EXPECT_EQ(opened->state("cursor").value(), std::optional<std::string>("12"));
  }
  // The block above has ended, so the first store is destroyed and this one can only find the
  // value in the file.
  auto reopened = SalesStore::open(dir / "s.db");
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->state("cursor").value(), std::optional<std::string>("12"));
}

// Both cases must end alike, with an empty store at version 1. The version 2 file has the right
// tables and a cursor of "10", so losing that cursor shows the version number alone is enough to
// have the content discarded.
TEST(SalesStoreTest, OtherVersionsAndForeignFilesAreReplacedEmpty) {
  for (bool foreign : {false, true}) {
    SCOPED_TRACE(foreign ? "not a database" : "version 2");
    TempDir dir;
    fs::path path = dir / "s.db";
    if (foreign) {
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the store opens the path.
      std::ofstream(path) << std::string(4096, 'x');
    } else {
      auto opened = SalesStore::open(path);
      ASSERT_TRUE(opened.has_value());
      ASSERT_TRUE(opened->set_state("cursor", "10").has_value());
      ASSERT_TRUE(opened->connection().set_user_version(2).has_value());
    }
    auto opened = SalesStore::open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    EXPECT_EQ(opened->state("cursor").value(), std::optional<std::string>{});
    EXPECT_EQ(opened->connection().user_version(), 1);
  }
}

TEST(SalesStoreTest, MissingFolderFailsWithTheSalesPrefix) {
  TempDir dir;
  auto opened = SalesStore::open(dir / "absent" / "s.db");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), AppError::Kind::Server);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(opened.error().text().rfind("cache des ventes : ", 0), 0u) << opened.error().text();
}

}  // namespace
}  // namespace tavo_store::sales

namespace tavo_store::sales {
namespace {

using tavo_connector::CustomerRow;
using tavo_connector::NamedRef;
using tavo_connector::OrderRow;
using tavo_connector::OrderState;

// Builds an order whose fixed fields later tests rely on: the report expects carrier key "2" and
// the customer label "Zoé Martin". The amount is passed as text, which lets a test store one that
// is not a number.
OrderRow order(std::uint64_t id, std::string date, std::uint64_t state, std::uint64_t customer = 1,
               std::string paid = "10.00") {
  OrderRow row;
  row.id = id;
  row.reference = "R" + std::to_string(id);
  row.date = std::move(date);
  row.state_id = state;
  row.customer_id = customer;
  row.total_paid = std::move(paid);
  row.firstname = "Zoé";
  row.lastname = "Martin";
  row.payment = "Carte";
  row.country = "France";
  row.carrier_id = 2;
  return row;
}

// Keeps the order of the rows, so comparing the result checks sorting as well as filtering.
std::vector<std::uint64_t> ids_of(const std::vector<OrderRow>& rows) {
  std::vector<std::uint64_t> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

// Gives each test an empty store in its own folder. Members are destroyed in reverse order, so
// store_ must stay declared after dir_ for the database to be closed before the folder object goes
// away. A failed assertion in SetUp keeps the test body from running with a null store_.
class SalesCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = SalesStore::open(dir_ / "s.db");
    ASSERT_TRUE(opened.has_value());
    store_ = std::make_unique<SalesStore>(std::move(*opened));
  }
  TempDir dir_;
  std::unique_ptr<SalesStore> store_;
};

TEST_F(SalesCacheTest, ClearKeepsListsAndSyncTimeButDropsRowsAndCursor) {
  const std::vector<OrderState> states = {{.id = 2, .name = "Payé", .paid = true}};
  const std::vector<NamedRef> groups = {{3, "Clients"}};
  ASSERT_TRUE(store_->set_lists(states, {}, groups).has_value());
  ASSERT_TRUE(store_->set_state("cursor", "9").has_value());
  ASSERT_TRUE(store_->set_state("synced_at", "100").has_value());
  const std::vector<OrderRow> orders = {order(1, "2025-01-01 10:00:00", 2)};
  ASSERT_TRUE(store_->upsert_orders(orders).has_value());
  const std::vector<CustomerRow> customers = {CustomerRow{.id = 1, .firstname = "Zoé"}};
  ASSERT_TRUE(store_->upsert_customers(customers).has_value());
  EXPECT_EQ(store_->counts().value(), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));

  ASSERT_TRUE(store_->clear().has_value());
  EXPECT_EQ(store_->counts().value(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  EXPECT_EQ(store_->state("cursor").value(), std::nullopt);
  EXPECT_EQ(store_->state("synced_at").value(), std::optional<std::string>("100"));
  EXPECT_EQ(store_->list<OrderState>("states").value(), states);
  EXPECT_EQ(store_->list<NamedRef>("groups").value(), groups);
  // The carriers were passed as an empty list above, and reading them gives an empty list rather
  // than a failure.
  EXPECT_TRUE(store_->list<NamedRef>("carriers").value().empty());
}

// The list answered as stored text is the very text the decoded list writes.
TEST_F(SalesCacheTest, CustomersAsStoredTextWriteAsTheDecodedList) {
  // The leading "x" checks that the call appends to the text it is given: if it overwrote the
  // string, substr(1) would cut off the opening bracket and the comparison would fail.
  auto joined = [&] {
    std::string text = "x";
    EXPECT_TRUE(store_->append_customers_json(text, 0).has_value());
    return text.substr(1);
  };
  EXPECT_EQ(joined(), "[]");
  // The names carry quotes, a newline and a backslash, so escaping has to match on both paths. Ids
  // 10 and 7 tell a numeric sort from a text sort, which would put 7 ahead of 10 in descending
  // order.
  const std::vector<CustomerRow> customers = {
      CustomerRow{.id = 2, .firstname = "Zoé", .lastname = "d'\"Arc\"\n", .group_ids = {3, 1}, .spent = "12.50"},
      CustomerRow{.id = 10, .email = "a@b.fr", .active = true, .default_group_id = 3},
      CustomerRow{.id = 7, .company = "Ateliers \\ Cie", .since = "2024-01-02 03:04:05"}};
  ASSERT_TRUE(store_->upsert_customers(customers).has_value());
  const std::string text = joined();
  EXPECT_EQ(text, tavo_base::json::write(store_->customers().value()));
  EXPECT_LT(text.find("\"id\":10"), text.find("\"id\":7"));  // highest id first
}

// So are the orders, whichever of them the list keeps; a damaged row fails
// the joined read as it fails the decoded one.
TEST_F(SalesCacheTest, OrdersAsStoredTextWriteAsTheDecodedList) {
  std::vector<OrderRow> rows = {order(1, "2024-06-30 10:00:00", 2), order(2, "2024-06-30 10:00:00", 4),
                                order(3, "2025-01-01 00:00:00", 4), order(4, "2024-12-31 23:59:59", 5)};
  rows[0].locked_by = "Poste \"caisse\"";
  rows[1].locked_by = "Réserve";
  rows[2].tracking = "6A\n01";
  rows[3].items = -2;
  ASSERT_TRUE(store_->upsert_orders(rows).has_value());
  const std::vector<std::uint64_t> open = {2, 3};
  // With the date given, order 3 is kept by its date and order 1 by its open state 2, while orders
  // 2 and 4 drop out; without a date, all four are listed.
  for (const auto& since : {std::optional<std::string>(), std::optional<std::string>("2025-01-01")}) {
    std::string text = "x";
    ASSERT_TRUE(store_->append_orders_json(text, since, open, 0).has_value());
    EXPECT_EQ(text.substr(1), tavo_base::json::write(store_->orders(since, open).value())) << since.value_or("all");
  }
  // Cuts the stored JSON of order 3 short. Both reads below must then fail, and with the same
  // message.
  ASSERT_TRUE(store_->connection().exec("UPDATE orders SET row = '{\"id\":3,' WHERE id = 3").has_value());
  std::string text;
  auto joined = store_->append_orders_json(text, std::nullopt, open, 0);
  ASSERT_FALSE(joined.has_value()) << text;
  EXPECT_EQ(joined.error().text(), store_->orders(std::nullopt, open).error().text());
}

// An empty argument means "leave as it is": the second call passes no carriers and the first
// call's carrier is still there. It follows that set_lists cannot be used to blank a stored list.
TEST_F(SalesCacheTest, SetListsLeavesAnEmptyListsKeyAlone) {
  const std::vector<NamedRef> carriers = {{1, "Colissimo"}};
  ASSERT_TRUE(store_->set_lists({}, carriers, {}).has_value());
  const std::vector<OrderState> states = {{.id = 4, .name = "Expédié", .shipped = true}};
  const std::vector<NamedRef> groups = {{3, "Clients"}};
  ASSERT_TRUE(store_->set_lists(states, {}, groups).has_value());
  EXPECT_EQ(store_->list<OrderState>("states").value(), states);
  EXPECT_EQ(store_->list<NamedRef>("carriers").value(), carriers);
  EXPECT_EQ(store_->list<NamedRef>("groups").value(), groups);
}

TEST_F(SalesCacheTest, UpsertReplacesAndOrdersFilterBySinceOrOpenState) {
  std::vector<OrderRow> rows = {order(1, "2024-06-30 10:00:00", 2), order(2, "2024-06-30 10:00:00", 4),
                                order(3, "2025-01-01 00:00:00", 4), order(4, "2024-12-31 23:59:59", 5)};
  ASSERT_TRUE(store_->upsert_orders(rows).has_value());
  // Order 4 moves from state 5 to state 3, which is open. The batch holds only that order, and the
  // other three must stay.
  rows = {order(4, "2024-12-31 23:59:59", 3)};
  ASSERT_TRUE(store_->upsert_orders(rows).has_value());

  const std::vector<std::uint64_t> open = {2, 3};
  // The two conditions are joined by "or". Order 4 is one second too early but is in open state 3,
  // order 3 falls exactly on the first midnight, and order 1 is in open state 2; order 2 meets
  // neither condition.
  EXPECT_EQ(ids_of(store_->orders(std::string("2025-01-01"), open).value()), (std::vector<std::uint64_t>{4, 3, 1}));
  EXPECT_EQ(ids_of(store_->orders(std::string("2025-01-01"), {}).value()), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(ids_of(store_->orders(std::nullopt, {}).value()), (std::vector<std::uint64_t>{4, 3, 2, 1}));
  EXPECT_EQ(store_->orders(std::nullopt, {}).value().front(), order(4, "2024-12-31 23:59:59", 3));

  // Id 99 does not exist and no customers are stored, so this also shows that deleting absent ids
  // succeeds.
  const std::vector<std::uint64_t> gone = {2, 99};
  ASSERT_TRUE(store_->delete_orders(gone).has_value());
  ASSERT_TRUE(store_->delete_customers(gone).has_value());
  EXPECT_EQ(ids_of(store_->orders(std::nullopt, {}).value()), (std::vector<std::uint64_t>{4, 3, 1}));
}

TEST_F(SalesCacheTest, DamagedRowsAndListsFailTheWholeReadWithTheirPosition) {
  const std::vector<OrderRow> rows = {order(1, "2025-01-01", 2)};
  ASSERT_TRUE(store_->upsert_orders(rows).has_value());
  ASSERT_TRUE(store_->connection().exec("UPDATE orders SET row = '{\"id\":1,' ").has_value());
  auto read = store_->orders(std::nullopt, {});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind(), AppError::Kind::Server);
  EXPECT_EQ(read.error().text().rfind("cache des ventes : ", 0), 0u);

  // The customers answered as stored text are checked row by row too: a
  // damaged row never reaches the page as a line that is not JSON.
  const std::vector<CustomerRow> customers = {CustomerRow{.id = 1}, CustomerRow{.id = 2}};
  ASSERT_TRUE(store_->upsert_customers(customers).has_value());
  // Rows that look written but are not: a count past its range, a negative
  // count, a control character in a name.
  const std::string written = tavo_base::json::write(CustomerRow{.id = 1});
  // Swaps one field in a correctly written row. If the text to replace is no longer found,
  // string::replace throws, so a change in the written form stops the test instead of leaving the
  // row undamaged.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string row = written;
    row.replace(row.find(from), from.size(), to);
    return row;
  };
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit count can hold.
  const std::string near_written[] = {with("\"orders\":0", "\"orders\":18446744073709551616"),
                                      with("\"orders\":0", "\"orders\":-1"),
                                      with("\"firstname\":\"\"", "\"firstname\":\"a\x01\"")};
  for (const std::string& damaged : {std::string("{\"id\":1,"), std::string("{\"id\":\"un\"}"), std::string("7"),
                                     near_written[0], near_written[1], near_written[2]}) {
    // The text is pasted between single quotes in the SQL, so a damaged sample must not contain
    // one.
    ASSERT_TRUE(store_->connection().exec("UPDATE customers SET row = '" + damaged + "' WHERE id = 1").has_value());
    std::string text;
    auto joined = store_->append_customers_json(text, 0);
    ASSERT_FALSE(joined.has_value()) << damaged << " gave " << text;
    EXPECT_EQ(joined.error().kind(), AppError::Kind::Server);
    EXPECT_EQ(joined.error().text(), store_->customers().error().text()) << damaged;
  }
  // A row that reads, though not in the written form, is answered as stored.
  const std::string spaced = tavo_base::json::pretty(written);
  ASSERT_TRUE(store_->connection().exec("UPDATE customers SET row = '" + spaced + "' WHERE id = 1").has_value());
  std::string text;
  ASSERT_TRUE(store_->append_customers_json(text, 0).has_value());
  // Customer 2 comes first because the highest id leads; row 1 follows with its spacing intact, so
  // it was copied and not written anew.
  EXPECT_EQ(text, "[" + tavo_base::json::write(customers[1]) + "," + spaced + "]");

  // Lists live among the state values under their own names, which lets set_state plant this one.
  // The repeated id key sits after the newline, so the reported position has to count lines.
  ASSERT_TRUE(store_->set_state("states", "[{\"id\":1,\n\"id\":2}]").has_value());
  auto list = store_->list<OrderState>("states");
  ASSERT_FALSE(list.has_value());
  EXPECT_NE(list.error().text().find(" at line 2 column"), std::string::npos) << list.error().text();
}

TEST_F(SalesCacheTest, ReportCountsChosenStatesAndGroupsEveryStateByState) {
  // State 2 counted; 3 not paid; 6 paid and closed (the caller leaves it out).
  const std::vector<OrderRow> rows = {
      order(1, "2025-03-01 00:00:00", 2, 7, "10.01"), order(2, "2025-03-01 23:59:59", 2, 7, "5"),
      order(3, "2025-03-01 12:00:00", 3, 8, "100"),   order(4, "2025-03-01 12:00:00", 6, 9, "50"),
      order(5, "2025-03-02 00:00:00", 2, 8, "70"),    order(6, "2025-03-01 08:00:00", 2, 9, "abc")};
  ASSERT_TRUE(store_->upsert_orders(rows).has_value());
  const std::vector<std::uint64_t> counted = {2};

  const SalesReport day = store_->sales_report("2025-03-01", "2025-03-01", counted).value();
  // Orders 1, 2 and 6 count. The last day is included up to 23:59:59, and order 5 falls on the
  // next day. The amount "abc" adds nothing, so revenue is 10.01 + 5 = 15.01, yet order 6 still
  // counts as an order and brings customer 9 in beside customer 7.
  EXPECT_EQ(day.orders, 3u);
  EXPECT_DOUBLE_EQ(day.revenue, 15.01);
  EXPECT_EQ(day.customers, 2u);
  ASSERT_EQ(day.by_day.size(), 1u);
  EXPECT_EQ(day.by_day[0], (ReportLine{"2025-03-01", "2025-03-01", 3, 15.01}));
  ASSERT_EQ(day.by_carrier.size(), 1u);
  EXPECT_EQ(day.by_carrier[0].key, "2");
  // No carriers list was stored, so the line keeps its key and has an empty label.
  EXPECT_EQ(day.by_carrier[0].label, "");
  ASSERT_EQ(day.top_customers.size(), 2u);
  EXPECT_EQ(day.top_customers[0], (ReportLine{"7", "Zoé Martin", 2, 15.01}));
  // States 2, 3 and 6 each get a line, although only state 2 is in the counted list.
  ASSERT_EQ(day.by_state.size(), 3u);
  EXPECT_EQ(day.by_state[0].key, "2");
  EXPECT_EQ(day.by_state[0].orders, 3u);

  // An empty list of counted states means none, not all: totals and groupings are empty, while the
  // breakdown by state is still filled.
  const SalesReport none = store_->sales_report("2025-03-01", "2025-03-02", {}).value();
  EXPECT_EQ(none.orders, 0u);
  EXPECT_EQ(none.revenue, 0.0);
  EXPECT_TRUE(none.by_day.empty() && none.by_payment.empty() && none.top_customers.empty());
  EXPECT_EQ(none.by_state.size(), 3u);

  const SalesReport empty = store_->sales_report("2026-01-01", "2026-12-31", counted).value();
  EXPECT_EQ(empty, SalesReport{});
  // Zero revenue is written as 0.0, keeping its decimal point, whereas the order count is a plain
  // 0.
  EXPECT_EQ(tavo_base::json::write(empty).substr(0, 30), R"({"orders":0,"revenue":0.0,"cus)");
}

}  // namespace
}  // namespace tavo_store::sales
