#pragma once
// Helpers shared by the catalog cache's source files and the sales cache.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_base/decimal.hpp"
#include "tavo_store/filter.hpp"
#include "tavo_store/sqlite.hpp"

// Returns from the enclosing function with the catalog cache's Server
// error when an SQLite status or result holds a failure.
#define TAVO_TRY_SQL(expr)                                                                                            \
  do {                                                                                                                \
    if (auto tavo_status_ = (expr); !tavo_status_) return std::unexpected(detail::cache_error(tavo_status_.error())); \
  } while (false)

namespace tavo_store::detail {

inline tavo_base::AppError cache_error(std::string_view message) {
  return tavo_base::AppError::server("cache local : " + std::string(message));
}
inline tavo_base::AppError cache_error(const sqlite::Error& error) { return cache_error(error.message); }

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
