#pragma once
// The catalog cache of one shop profile: a disposable SQLite file holding a
// copy of the shop's products, categories and product-category links, a
// full-text index over names, references and EAN-13 codes, and the
// synchronisation state. It is never migrated: a file of another schema
// version, or one that cannot be read, is deleted and created again empty,
// and the caller is told to synchronise in full.
//
// One store, one connection, no locking of its own: its owner (the session)
// lets one task at a time use it. Every failure is a Server error
// "cache local : {}" carrying SQLite's (or the system's) message.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/catalog_records.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/filter.hpp"
#include "tavo_store/grid_query.hpp"
#include "tavo_store/kept_order.hpp"
#include "tavo_store/sqlite.hpp"

namespace tavo_store {

using tavo_connector::CategoryRow;
using tavo_connector::ProductRow;
using tavo_core::AppError;

template <typename T>
using StoreResult = std::expected<T, AppError>;

// The schema version kept in user_version.
inline constexpr std::int64_t kCatalogSchemaVersion = 4;
// The most rows one grid page returns, whatever the query's limit.
inline constexpr std::uint64_t kGridPageCap = 1000;

// A half-open range [first, second) of 0-based grid rows.
using RowRange = std::pair<std::uint64_t, std::uint64_t>;

struct OpenedStore;
class Rebuild;
namespace detail {
class RebuildWords;
}

// Some fields of one product as the shop reported them, outside a full row:
// a conflict answer carries the shop's current values of the fields a row
// touched. Absent fields keep their cached value.
struct ProductFields {
  std::uint64_t id = 0;
  std::optional<std::string> reference;
  std::optional<std::string> name;
  std::optional<tavo_base::Decimal> price;
  std::optional<tavo_base::Decimal> wholesale_price;
  std::optional<std::int64_t> quantity;
  std::optional<std::string> ean13;
  std::optional<tavo_base::Decimal> weight;
  std::optional<bool> active;

  bool operator==(const ProductFields&) const = default;
};

class Store {
 public:
  // Opens the cache at `path`, recreating it when it is missing, unreadable
  // or of another version, and discards a ".new" file left by an interrupted
  // rebuild. Only a failure to create it is an error. One process keeps at
  // most one store per file.
  static StoreResult<OpenedStore> open(const std::filesystem::path& path);

  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // --- state -------------------------------------------------------------
  StoreResult<std::uint64_t> count();
  // The sync_state value under `key` ("cursor", "full_sync_at",
  // "last_sync_at"); none when never written.
  StoreResult<std::optional<std::string>> state(std::string_view key);
  StoreResult<void> set_state(std::string_view key, std::string_view value);
  // Marks the cache as possibly trailing the shop, or no longer: set before
  // a bulk write sends anything, cleared once every answer is written back.
  // Kept in the file, so a process killed in between, or a write whose
  // answer was lost, leaves the next opening asking for a full
  // synchronisation; the rebuild's new file starts without it.
  StoreResult<void> set_writes_unsettled(bool unsettled);

  // --- writes: each one transaction, all of it or nothing ----------------
  // Inserts or updates the rows (price_ttc and margin computed) and makes
  // each row's category links exactly its category_ids.
  StoreResult<void> apply_rows(std::span<const ProductRow> rows);
  // Writes the given fields over the cached products (price_ttc and margin
  // computed again); a product not cached is left out.
  StoreResult<void> apply_fields(std::span<const ProductFields> products);
  // Deletes the products with their index entries and links; unknown ids
  // are no error.
  StoreResult<void> remove_products(std::span<const std::uint64_t> ids);
  // The categories table holds exactly `categories` afterwards; product
  // links are left as they are.
  StoreResult<void> replace_categories(std::span<const CategoryRow> categories);
  // One incremental step: upserts, then deletions, then "cursor".
  StoreResult<void> apply_delta(std::span<const ProductRow> upserts, std::span<const std::uint64_t> deleted,
                                std::uint64_t cursor);
  // A new, empty cache file beside this one (path + ".new"); a leftover of
  // an interrupted rebuild is discarded first.
  StoreResult<Rebuild> begin_rebuild() const;

  // --- reads for planners ------------------------------------------------
  // One snapshot per cached id, ascending; unknown ids are left out.
  // Leaves `ids` in the selection table.
  StoreResult<std::vector<Snapshot>> snapshots(std::span<const std::uint64_t> ids);
  // The snapshot of every cached product, ascending id; the selection
  // table is left as it was.
  StoreResult<std::vector<Snapshot>> all_snapshots();
  // The cached products whose EAN-13 is exactly `ean`, ascending id, but
  // those in `exclude`.
  StoreResult<std::vector<EanOwner>> ean_used_by(std::string_view ean, std::span<const std::uint64_t> exclude);
  // The distinct EAN-13 codes of cached products that start with `digits`
  // (ASCII digits only), ascending: one index range read for a whole run of
  // numbers under a prefix.
  StoreResult<std::vector<std::string>> eans_with_prefix(std::string_view digits);
  // The cached products carrying any of `eans`, but those in `exclude`, in
  // one read however many codes are asked; by code, then ascending id.
  StoreResult<std::vector<EanUse>> ean_owners(std::span<const std::string> eans,
                                              std::span<const std::uint64_t> exclude);
  // Every category by depth, position and id, with how many products of
  // `ids` and how many products in all it holds. Leaves `ids` in the
  // selection table.
  StoreResult<std::vector<CategoryNode>> category_tree(std::span<const std::uint64_t> ids);
  StoreResult<StockReport> stock_report();

  // --- grid reads --------------------------------------------------------
  // The matching count and at most kGridPageCap rows from the query's
  // offset, in the query's order.
  StoreResult<GridPage> query(const GridQuery& query);
  // Every matching row from the first, uncapped (the catalog export); the
  // query's offset and limit are not used.
  StoreResult<GridPage> query_all(const GridQuery& query);
  // The ids at each range of rows under the query, range after range;
  // a range whose end is not above its start gives nothing.
  StoreResult<std::vector<std::uint64_t>> ids_at(const GridQuery& query, std::span<const RowRange> ranges);
  // The rows at which the query shows `ids`, and the ids it does not show.
  // Leaves `ids` in the selection table.
  StoreResult<RowPositions> positions(const GridQuery& query, std::span<const std::uint64_t> ids);
  // Replaces the connection's selection table (temp.sel) with the distinct
  // ids; on failure it keeps its previous content.
  StoreResult<void> load_selection(std::span<const std::uint64_t> ids);
  // Count, price sum and average, stock sum of the distinct cached products
  // of `ids`. Leaves `ids` in the selection table.
  StoreResult<SelectionStats> selection_stats(std::span<const std::uint64_t> ids);
  // What the grid's selection is made of: the ids at the ranges, as ids_at
  // gives them, followed by `hidden`, with the totals selection_stats gives
  // for that list, read in one pass over the ranges' rows.
  StoreResult<RangeSelection> selection_at(const GridQuery& query, std::span<const RowRange> ranges,
                                           std::span<const std::uint64_t> hidden);
  // Every cached product id, ascending.
  StoreResult<std::vector<std::uint64_t>> all_ids();
  // The products whose default category is `category_id`, in no set order.
  StoreResult<std::vector<std::uint64_t>> ids_in_category(std::uint64_t category_id);

 private:
  friend class Rebuild;
  Store(std::filesystem::path path, sqlite::Database db) : path_(std::move(path)), db_(std::move(db)) {}

  // The open connection, or an error once a failed swap has left none.
  StoreResult<sqlite::Database*> connection();
  StoreResult<GridPage> read_page(const GridQuery& query, std::uint64_t offset, std::uint64_t limit);
  StoreResult<std::uint64_t> matching_count(const Filter& filter, const std::vector<NamedValue>& params);
  // When a query's whole order is read if none is kept: never, at its second
  // deep read on the same content, or at once.
  enum class OrderRead { KeptOnly, SecondDeep, Now };
  // The query's whole order as kept for the cache's current content, read
  // afresh when `when` says so; otherwise null.
  StoreResult<KeptOrder*> kept_order(const Filter& filter, const std::vector<NamedValue>& params, OrderRead when);
  // The rows of a window of a kept order, read product by product.
  StoreResult<GridPage> page_in_order(const KeptOrder& order, std::uint64_t offset, std::uint64_t limit);

  // The matching counts of the last few queries, each valid while the
  // database's content stays as it was counted: the grid reads many windows
  // of one query, and counting is most of the price of a window.
  struct KeptCount {
    std::string query;  // the WHERE clause and its values
    std::uint64_t data_version = 0;
    std::uint64_t total = 0;
  };

  std::filesystem::path path_;
  std::optional<sqlite::Database> db_;
  std::vector<KeptCount> kept_counts_;
  // The whole orders of the last queries read deep (a few MB each at the
  // largest catalogues): the grid scrolls far, and asks where rows are, in
  // one query at a time.
  std::vector<KeptOrder> kept_orders_;
  // The query and content version last read deep by stepping over rows.
  std::optional<std::pair<std::string, std::uint64_t>> stepped_deep_;
};

// The sync_state key that set_writes_unsettled keeps.
inline constexpr std::string_view kUnsettledKey = "writes_unsettled";

struct OpenedStore {
  Store store;
  // True when the file was (re)created by the opening, has no "cursor", or
  // was left with its writes unsettled.
  bool needs_full_sync = false;
};

// A complete new cache written beside the live one by the full
// synchronisation, with its own connection; the live cache stays usable
// until finish() swaps the files. Its full-text index is written on a thread
// of its own into a scratch file beside it (".new-words"), and copied in by
// finish(). Dropped unfinished, it leaves its ".new" file for the next
// rebuild to discard.
class Rebuild {
 public:
  Rebuild(Rebuild&&) noexcept;
  Rebuild& operator=(Rebuild&&) noexcept;
  ~Rebuild();

  const std::filesystem::path& new_path() const { return new_path_; }

  // Writes the category table of the new file.
  StoreResult<void> insert_categories(std::span<const CategoryRow> categories);
  // Appends one page of products; an id already written fails the page
  // (and only that page).
  StoreResult<void> insert_page(std::span<const ProductRow> rows);
  // Hands the words of the rows inserted since the last call to the
  // full-text index's thread, and returns at once. Optional: finish() hands
  // over whatever is left; calling it as pages go leaves finish() less to
  // wait for.
  StoreResult<void> index_words();

  // Stamps the new file with `cursor` and `full_sync_at`, closes it, folds
  // the live file's write-ahead log into it and closes `live`'s connection,
  // renames the new file over the live one and reopens `live` on it; gives
  // the reopened cache's needs-full-sync answer. The rename is the one step
  // that changes the cache, so a crash at any instant leaves the old cache
  // or the new one, never neither. Call it while holding the live store's
  // lock: no other connection of this process may read the live file. On
  // failure `live` stays on the old cache.
  StoreResult<bool> finish(Store& live, std::uint64_t cursor, std::string_view full_sync_at) &&;

 private:
  friend class Store;
  Rebuild(std::filesystem::path new_path, std::filesystem::path live_path, sqlite::Database db,
          std::unique_ptr<detail::RebuildWords> words);

  // The new file completed on `db`, its connection: every other index, then
  // the full-text index and the stamps in a last, synced transaction; left
  // in the live cache's journal mode.
  StoreResult<void> complete(sqlite::Database& db, std::uint64_t cursor, std::string_view full_sync_at);

  std::filesystem::path new_path_;
  std::filesystem::path live_path_;
  std::optional<sqlite::Database> db_;
  std::unique_ptr<detail::RebuildWords> words_;
};

}  // namespace tavo_store
