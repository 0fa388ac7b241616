#pragma once
// Helpers shared by the source files of the catalog cache, the sales cache
// and the journal.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_base/decimal.hpp"
#include "tavo_store/filter.hpp"
#include "tavo_store/sqlite.hpp"

// Returns from the enclosing function with std::unexpected(to_error(e)) when
// the SQLite status or result `expr` holds the failure e; `to_error` gives
// the database's own error (detail::cache_error, the journal's, the sales
// cache's).
#define TAVO_TRY_SQL(expr, to_error)                                                                       \
  do {                                                                                                     \
    if (auto tavo_status_ = (expr); !tavo_status_) return std::unexpected(to_error(tavo_status_.error())); \
  } while (false)

namespace tavo_store::detail {

inline tavo_core::AppError cache_error(std::string_view message) {
  return tavo_core::AppError::server("cache local : " + std::string(message));
}
inline tavo_core::AppError cache_error(const sqlite::Error& error) { return cache_error(error.message); }

inline tavo_core::AppError sales_error(std::string_view message) {
  return tavo_core::AppError::server("cache des ventes : " + std::string(message));
}
inline tavo_core::AppError sales_error(const sqlite::Error& error) { return sales_error(error.message); }

// Deletes a database file and its "-wal" and "-shm" side files, ignoring
// every failure (a missing file is no error). The side files go too: a
// stale write-ahead log left beside a new file would be replayed into it.
void remove_db_files(const std::filesystem::path& path);
// Deletes only the "-wal" and "-shm" side files of a database file.
void remove_side_files(const std::filesystem::path& path);

// A cached decimal text read leniently: plain notation, then scientific
// notation (digits beyond the decimal type's precision dropped), else 0.
// A bad value never fails a read.
tavo_base::Decimal lenient_decimal(std::string_view text);

// Binds each value to its named parameter.
sqlite::Status bind_named(sqlite::Statement& stmt, std::span<const NamedValue> values);

}  // namespace tavo_store::detail
