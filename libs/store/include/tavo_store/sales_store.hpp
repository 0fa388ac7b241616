#pragma once
// The sales cache of one shop profile: orders and customers as the JSON
// text of their shop records with a few indexed columns, and a key-value
// state table (the change-feed cursor, the synchronisation time and the
// lists of order states, carriers and customer groups). Disposable like the
// catalog cache: a file of another schema version is replaced by an empty
// one, and the missing "cursor" then makes the next synchronisation full.
//
// One connection, used by one task at a time (the session's lock). Every
// failure is a Server error "cache des ventes : {}".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/customer_records.hpp"
#include "tavo_connector/order_records.hpp"
#include "tavo_store/sales_report.hpp"
#include "tavo_store/sqlite.hpp"

namespace tavo_store::sales {

using tavo_core::AppError;

template <typename T>
using SalesResult = std::expected<T, AppError>;

inline constexpr std::int64_t kSalesSchemaVersion = 1;

class SalesStore {
 public:
  // Opens the cache at `path`; a missing, foreign or damaged file, or one of
  // another version, is replaced by an empty one. Only a failure to create
  // it is an error.
  static SalesResult<SalesStore> open(const std::filesystem::path& path);

  SalesStore(SalesStore&&) noexcept = default;
  SalesStore& operator=(SalesStore&&) noexcept = default;

  // The value under `key` ("cursor", "synced_at", "states", "carriers",
  // "groups"); none when never written.
  SalesResult<std::optional<std::string>> state(std::string_view key);
  SalesResult<void> set_state(std::string_view key, std::string_view value);

  // --- orders, customers and lists (written by the sales synchronisation)
  // Empties orders and customers and forgets "cursor"; "synced_at" and the
  // lists stay.
  SalesResult<void> clear();
  // Each list in one transaction: all of it or nothing.
  SalesResult<void> upsert_orders(std::span<const tavo_connector::OrderRow> orders);
  SalesResult<void> delete_orders(std::span<const std::uint64_t> ids);
  SalesResult<void> upsert_customers(std::span<const tavo_connector::CustomerRow> customers);
  SalesResult<void> delete_customers(std::span<const std::uint64_t> ids);
  // An empty list keeps the stored one: callers pass empty what they lack.
  SalesResult<void> set_lists(std::span<const tavo_connector::OrderState> states,
                              std::span<const tavo_connector::NamedRef> carriers,
                              std::span<const tavo_connector::NamedRef> groups);
  // The stored list under "states" (T = OrderState), "carriers" or "groups"
  // (T = NamedRef); empty when never stored.
  template <class T>
  SalesResult<std::vector<T>> list(std::string_view key);

  // --- reads
  // (orders, customers).
  SalesResult<std::pair<std::uint64_t, std::uint64_t>> counts();
  // With `since`: orders dated on or after it (a text comparison) and every
  // order in one of `state_ids`; without: every order. Highest id first.
  SalesResult<std::vector<tavo_connector::OrderRow>> orders(const std::optional<std::string>& since,
                                                            std::span<const std::uint64_t> state_ids);
  // The same orders as the JSON array of the rows as stored, appended to
  // `out`, for an answer that only passes them on: no row is decoded. `out`
  // is sized once to hold the array and `room_after` more bytes.
  SalesResult<void> append_orders_json(std::string& out, const std::optional<std::string>& since,
                                       std::span<const std::uint64_t> state_ids, std::size_t room_after);
  // Every customer, highest id first.
  SalesResult<std::vector<tavo_connector::CustomerRow>> customers();
  // The same list as append_orders_json gives the orders.
  SalesResult<void> append_customers_json(std::string& out, std::size_t room_after);

  // Totals and grouped lists of the orders whose day lies in [from, to] and
  // whose state is one of `states` (byState counts every state).
  SalesResult<SalesReport> sales_report(std::string_view from, std::string_view to,
                                        std::span<const std::uint64_t> states);

  // The connection, for tests and benchmarks.
  sqlite::Database& connection() { return db_; }

 private:
  explicit SalesStore(sqlite::Database db) : db_(std::move(db)) {}

  sqlite::Database db_;
};

}  // namespace tavo_store::sales
