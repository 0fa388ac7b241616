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

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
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

  // The connection, for the order, customer and report operations.
  sqlite::Database& connection() { return db_; }

 private:
  explicit SalesStore(sqlite::Database db) : db_(std::move(db)) {}

  sqlite::Database db_;
};

}  // namespace tavo_store::sales
