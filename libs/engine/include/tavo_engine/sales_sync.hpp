#pragma once
// Sales synchronisation: the shop's orders and customers copied into the
// session's sales cache, in full or from the companion module's change feed.
//
//   sync_sales  chooses between the two runs, then stamps "synced_at" and
//               counts the cache;
//   full        empties the cache and copies every order, then every
//               customer, page by page; stores the feed cursor read before
//               the copy last, so an interrupted copy leaves no cursor and
//               the next run is full again;
//   delta       reads the feed from the stored cursor, then re-reads each
//               changed order and customer once, 500 ids per request, and
//               stores chunk by chunk; the cursor moves only at the end.
//
// The cache's lock is taken around store calls only, never across a shop
// request, so the order list and the reports read the cache between pages.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_base/guarded.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_engine/sync_records.hpp"

namespace tavo_connector {
class ShopConnector;
}
namespace tavo_store::sales {
class SalesStore;
}

namespace tavo_engine::sales {

using SalesCache = tavo_base::Guarded<tavo_store::sales::SalesStore>;

inline constexpr std::uint32_t kSalesPageSize = 1000;

// The outcome of one synchronisation, as the page shows it.
struct SalesReport {
  SyncMode mode = SyncMode::Full;
  std::uint64_t orders = 0;     // cached after the run
  std::uint64_t customers = 0;  // cached after the run
  // Full: rows written. Delta: distinct orders plus distinct customers
  // refreshed.
  std::uint64_t changed = 0;
  // When the copy is current as of (seconds), as the lists give it: the page
  // shows it without reading a list again after a run that changed nothing.
  // Filled by the caller, which took the time.
  std::optional<std::int64_t> cached_at;

  bool operator==(const SalesReport&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const SalesReport*);

// The stored "cursor": an unsigned decimal with at most a leading "+";
// anything else (a "-", a letter, an overflow, nothing) is no cursor.
std::optional<std::uint64_t> stored_cursor(const std::optional<std::string>& text);

// The full copy; returns the number of rows written.
SyncResult<std::uint64_t> full(tavo_connector::ShopConnector& shop, SalesCache& cache,
                               const ProgressCallback& progress);

// One incremental run from `cursor`; returns the refreshed count, or none
// when the feed asks for a resynchronisation (nothing written then).
SyncResult<std::optional<std::uint64_t>> delta(tavo_connector::ShopConnector& shop, SalesCache& cache,
                                               std::uint64_t cursor);

// The whole synchronisation; `synced_at` is the time taken before it began
// (decimal text), stored once it has succeeded.
SyncResult<SalesReport> sync_sales(tavo_connector::ShopConnector& shop, SalesCache& cache, bool full_requested,
                                   std::string_view synced_at, const ProgressCallback& progress);

}  // namespace tavo_engine::sales
