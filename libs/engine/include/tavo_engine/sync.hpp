#pragma once
// Catalog synchronisation: the shop's catalog copied into the session's
// catalog cache, in full or from the companion module's change feed.
//
//   sync_products  reads the shop's report, chooses between the two runs,
//                  then stamps "last_sync_at" and counts the cache;
//   full           rewrites the whole cache into a new file beside the live
//                  one and swaps it in at the end;
//   delta          reads the feed from the cache's cursor, re-reads only the
//                  products it names and applies the difference (rows,
//                  deletions, new cursor) in one transaction.
//
// The store's lock is taken for one store call at a time and never across a
// shop request, so the grid, previews and bulk apply keep working during a
// long download. A failed run leaves the cache as it was: products,
// categories and cursor.
// Paging that does not move forward ends the run with Server
// "{resource} : la pagination n'avance pas" rather than asking again; a
// product page announcing more without a next id ends the full read
// normally, with its rows.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "tavo_base/app_error.hpp"
#include "tavo_engine/sync_records.hpp"

namespace tavo_base {
class Clock;
}
namespace tavo_connector {
class ShopConnector;
}
namespace tavo_store {
class Store;  // NOLINT(bugprone-forward-declaration-namespace): tavo_store/store.hpp defines it
}

namespace tavo_engine {

class CatalogCache;

// The refusal of a second synchronisation of one cache.
inline constexpr std::string_view kSyncRunning = "une synchronisation est déjà en cours";

using tavo_core::AppError;
// Called after each page (full) or chunk (delta); never under the store's lock.
using ProgressCallback = std::function<void(Progress)>;

template <class T>
using SyncResult = std::expected<T, AppError>;

// Page sizes of the module's resources as the synchronisation asks for them.
inline constexpr std::uint32_t kProductPageSize = 1000;
inline constexpr std::uint32_t kChangesPageSize = 5000;
inline constexpr std::size_t kReReadChunk = 500;
// Pages a full copy reads ahead of its writes: enough that a write slower
// than usual (a commit, a merge of the word index) never holds up the
// reading, which is most of a copy's time; a few MB of rows at most.
inline constexpr std::size_t kPagesReadAhead = 8;
// Rows a full rebuild gathers before it hands their words to the thread
// that indexes them: a page, so that the index is at most a page behind the
// rows when the last one is in.
inline constexpr std::size_t kWordsBatchRows = kProductPageSize;

// A shop that announces more without moving forward would be asked for the
// same page for ever: Server "{resource} : la pagination n'avance pas".
AppError paging_stalled(std::string_view resource);
// Server "{resource} : réponse incohérente du module": a page longer than
// asked, or rows for ids nobody asked for. Nothing of it is kept.
AppError incoherent_answer(std::string_view resource);

// Whole seconds since the UNIX epoch in decimal digits; "0" before 1970.
std::string now_epoch(const tavo_base::Clock& clock);

// Rebuilds the cache from the shop: categories, then products by pages of
// kProductPageSize, into a new file that replaces the live cache once
// complete, stamped with `cursor` (the feed position read before the
// download) and the end time. `expected_products` is the progress total.
// The report has mode full, `upserted` the products written, no reason and
// no count yet: the caller fills those. One full rebuild of a cache at a
// time: a second one is refused with Validation kSyncRunning.
SyncResult<SyncReport> full(tavo_connector::ShopConnector& shop, CatalogCache& cache, std::uint64_t cursor,
                            std::uint64_t expected_products, const ProgressCallback& progress,
                            const tavo_base::Clock& clock);

// The change feed no longer reaches the cache's cursor: rebuild in full.
struct ResyncNeeded {
  bool operator==(const ResyncNeeded&) const = default;
};

// One incremental run. Gives its report (mode delta, `totalLocal` left for
// the caller), or ResyncNeeded without having written any product.
SyncResult<std::variant<SyncReport, ResyncNeeded>> delta(tavo_connector::ShopConnector& shop, CatalogCache& cache,
                                                         const ProgressCallback& progress);

// The whole catalog synchronisation: module check, the choice of run
// (`full_requested`, then `needs_full_sync`, then the feed), and the
// bookkeeping after either ("last_sync_at", `totalLocal`, `mismatch`).
SyncResult<SyncReport> sync_products(tavo_connector::ShopConnector& shop, CatalogCache& cache,
                                     const ProgressCallback& progress, bool full_requested, bool needs_full_sync,
                                     const tavo_base::Clock& clock);

}  // namespace tavo_engine
