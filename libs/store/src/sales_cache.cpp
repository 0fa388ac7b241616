// The sales cache's orders, customers and lists: written page by page or
// chunk by chunk by the sales synchronisation, read by the order list, the
// customer list and the reports.

#include <string>

#include "store_internal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_store::sales {

namespace {

namespace json = tavo_base::json;
using detail::sales_error;
using tavo_connector::CustomerRow;
using tavo_connector::NamedRef;
using tavo_connector::OrderRow;
using tavo_connector::OrderState;

std::string join_ids(std::span<const std::uint64_t> ids) {
  std::string out;
  for (const auto id : ids) {
    if (!out.empty()) out += ',';
    out += std::to_string(id);
  }
  return out;
}

// Runs `bind_row` for each item on one cached statement, in one transaction.
template <class Item, class Bind>
SalesResult<void> write_all(sqlite::Database& db, std::string_view sql, std::span<const Item> items, Bind bind_row) {
  auto tx = sqlite::Transaction::begin(db);
  if (!tx) return std::unexpected(sales_error(tx.error()));
  auto stmt = db.cached(sql);
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  for (const Item& item : items) {
    if (auto bound = bind_row(**stmt, item); !bound) return std::unexpected(bound.error());
    TAVO_TRY_SQL((*stmt)->run(), sales_error);
  }
  TAVO_TRY_SQL(tx->commit(), sales_error);
  return {};
}

SalesResult<void> delete_ids(sqlite::Database& db, std::string_view table, std::span<const std::uint64_t> ids) {
  auto tx = sqlite::Transaction::begin(db);
  if (!tx) return std::unexpected(sales_error(tx.error()));
  auto stmt = db.prepare("DELETE FROM " + std::string(table) + " WHERE id = ?1");
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  for (const auto id : ids) {
    TAVO_TRY_SQL(stmt->bind_uint64(1, id), sales_error);
    TAVO_TRY_SQL(stmt->run(), sales_error);
  }
  TAVO_TRY_SQL(tx->commit(), sales_error);
  return {};
}

// Every `row` column of `sql`'s result decoded as T; a row that no longer
// decodes fails the whole read.
template <class T>
SalesResult<std::vector<T>> read_rows(sqlite::Statement& stmt) {
  std::vector<T> out;
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(sales_error(more.error()));
    if (!*more) return out;
    auto text = stmt.column_text_view(0);
    if (!text) return std::unexpected(sales_error(text.error()));
    auto row = json::read_text<T>(*text);
    if (!row) return std::unexpected(sales_error(row.error()));
    out.push_back(std::move(*row));
  }
}

// The `row` column of every row of "SELECT row {from_where} ORDER BY id DESC"
// (`since` bound to ?1 when given) joined into a JSON array appended to
// `out`, sized once to hold it and `room_after` more bytes. The rows were
// stored as this writer writes a T (upsert_orders, upsert_customers):
// joined, they are the array it would write of the decoded list. A row
// damaged since must fail the read, as read_rows does, rather than reach the
// page as a line that is not JSON. A row still in the written form is known
// good without being decoded; any other is read in full, which takes it or
// names its fault.
template <class T>
SalesResult<void> append_rows_json(sqlite::Database& db, const std::string& from_where,
                                   const std::optional<std::string>& since, std::string& out, std::size_t room_after) {
  auto bind = [&](sqlite::Statement& stmt) -> SalesResult<void> {
    if (since) TAVO_TRY_SQL(stmt.bind_text(1, *since), sales_error);
    return {};
  };
  // The array's exact length first: grown by doubling, a list of 200,000
  // customers would hold up to three times its size while it is joined.
  {
    auto size = db.prepare("SELECT IFNULL(SUM(LENGTH(CAST(row AS BLOB))), 0) + COUNT(*) + 1 " + from_where);
    if (!size) return std::unexpected(sales_error(size.error()));
    if (auto bound = bind(*size); !bound) return bound;
    auto row = size->step();
    if (!row) return std::unexpected(sales_error(row.error()));
    auto bytes = size->column_uint64(0);
    if (!bytes) return std::unexpected(sales_error(bytes.error()));
    out.reserve(out.size() + *bytes + room_after);
  }
  auto stmt = db.prepare("SELECT row " + from_where + " ORDER BY id DESC");
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  if (auto bound = bind(*stmt); !bound) return bound;
  out += '[';
  for (bool first = true;; first = false) {
    auto more = stmt->step();
    if (!more) return std::unexpected(sales_error(more.error()));
    if (!*more) break;
    auto text = stmt->column_text_view(0);
    if (!text) return std::unexpected(sales_error(text.error()));
    if (!json::is_written_form<T>(*text)) {
      if (auto row = json::read_text<T>(*text); !row) return std::unexpected(sales_error(row.error()));
    }
    if (!first) out += ',';
    out += *text;
  }
  out += ']';
  return {};
}

// What "FROM orders" keeps: with `since`, orders dated on or after it (?1)
// and every order in one of `state_ids`; without, every order.
std::string orders_from_where(const std::optional<std::string>& since, std::span<const std::uint64_t> state_ids) {
  // The state ids are numbers written by this code, never outside text.
  if (since) return "FROM orders WHERE date >= ?1 OR state_id IN (" + join_ids(state_ids) + ")";
  return "FROM orders";
}

SalesResult<std::uint64_t> count_rows(sqlite::Database& db, std::string_view table) {
  auto stmt = db.prepare("SELECT COUNT(*) FROM " + std::string(table));
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(sales_error(row.error()));
  auto count = stmt->column_uint64(0);
  if (!count) return std::unexpected(sales_error(count.error()));
  return *count;
}

}  // namespace

SalesResult<void> SalesStore::clear() {
  // One transaction, the cursor first: a kill in the middle must never leave
  // an emptied cache that still claims to be current.
  auto tx = sqlite::Transaction::begin(db_);
  if (!tx) return std::unexpected(sales_error(tx.error()));
  TAVO_TRY_SQL(db_.exec("DELETE FROM state WHERE key = 'cursor'; DELETE FROM orders; DELETE FROM customers;"),
               sales_error);
  TAVO_TRY_SQL(tx->commit(), sales_error);
  return {};
}

SalesResult<void> SalesStore::upsert_orders(std::span<const OrderRow> orders) {
  return write_all(db_,
                   "INSERT OR REPLACE INTO orders (id, date, state_id, customer_id, row) VALUES (?1, ?2, ?3, ?4, ?5)",
                   orders, [](sqlite::Statement& stmt, const OrderRow& order) -> SalesResult<void> {
                     TAVO_TRY_SQL(stmt.bind_uint64(1, order.id), sales_error);
                     TAVO_TRY_SQL(stmt.bind_text(2, order.date), sales_error);
                     TAVO_TRY_SQL(stmt.bind_uint64(3, order.state_id), sales_error);
                     TAVO_TRY_SQL(stmt.bind_uint64(4, order.customer_id), sales_error);
                     TAVO_TRY_SQL(stmt.bind_text(5, json::write(order)), sales_error);
                     return {};
                   });
}

SalesResult<void> SalesStore::delete_orders(std::span<const std::uint64_t> ids) {
  return delete_ids(db_, "orders", ids);
}

SalesResult<void> SalesStore::upsert_customers(std::span<const CustomerRow> customers) {
  return write_all(db_, "INSERT OR REPLACE INTO customers (id, row) VALUES (?1, ?2)", customers,
                   [](sqlite::Statement& stmt, const CustomerRow& customer) -> SalesResult<void> {
                     TAVO_TRY_SQL(stmt.bind_uint64(1, customer.id), sales_error);
                     TAVO_TRY_SQL(stmt.bind_text(2, json::write(customer)), sales_error);
                     return {};
                   });
}

SalesResult<void> SalesStore::delete_customers(std::span<const std::uint64_t> ids) {
  return delete_ids(db_, "customers", ids);
}

SalesResult<void> SalesStore::set_lists(std::span<const OrderState> states, std::span<const NamedRef> carriers,
                                        std::span<const NamedRef> groups) {
  if (!states.empty()) {
    if (auto stored = set_state("states", json::write(std::vector<OrderState>(states.begin(), states.end())));
        !stored) {
      return stored;
    }
  }
  for (const auto& [key, refs] : {std::pair{"carriers", carriers}, std::pair{"groups", groups}}) {
    if (refs.empty()) continue;
    if (auto stored = set_state(key, json::write(std::vector<NamedRef>(refs.begin(), refs.end()))); !stored) {
      return stored;
    }
  }
  return {};
}

template <class T>
SalesResult<std::vector<T>> SalesStore::list(std::string_view key) {
  auto stored = state(key);
  if (!stored) return std::unexpected(std::move(stored.error()));
  const auto& text = *stored;
  if (!text) return std::vector<T>{};
  auto decoded = json::read_text<std::vector<T>>(*text);
  if (!decoded) return std::unexpected(sales_error(decoded.error()));
  return std::move(*decoded);
}

template SalesResult<std::vector<OrderState>> SalesStore::list<OrderState>(std::string_view key);
template SalesResult<std::vector<NamedRef>> SalesStore::list<NamedRef>(std::string_view key);

SalesResult<std::pair<std::uint64_t, std::uint64_t>> SalesStore::counts() {
  auto orders = count_rows(db_, "orders");
  if (!orders) return std::unexpected(std::move(orders.error()));
  auto customers = count_rows(db_, "customers");
  if (!customers) return std::unexpected(std::move(customers.error()));
  return std::pair{*orders, *customers};
}

SalesResult<std::vector<OrderRow>> SalesStore::orders(const std::optional<std::string>& since,
                                                      std::span<const std::uint64_t> state_ids) {
  auto stmt = db_.prepare("SELECT row " + orders_from_where(since, state_ids) + " ORDER BY id DESC");
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  if (since) TAVO_TRY_SQL(stmt->bind_text(1, *since), sales_error);
  return read_rows<OrderRow>(*stmt);
}

SalesResult<std::vector<CustomerRow>> SalesStore::customers() {
  auto stmt = db_.prepare("SELECT row FROM customers ORDER BY id DESC");
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  return read_rows<CustomerRow>(*stmt);
}

SalesResult<void> SalesStore::append_orders_json(std::string& out, const std::optional<std::string>& since,
                                                 std::span<const std::uint64_t> state_ids, std::size_t room_after) {
  return append_rows_json<OrderRow>(db_, orders_from_where(since, state_ids), since, out, room_after);
}

SalesResult<void> SalesStore::append_customers_json(std::string& out, std::size_t room_after) {
  return append_rows_json<CustomerRow>(db_, "FROM customers", {}, out, room_after);
}

}  // namespace tavo_store::sales
