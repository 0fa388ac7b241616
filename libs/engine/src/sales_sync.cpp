/*
 * Copies the shop's orders and customers into the local cache, either whole or by following the
 * shop's change feed. sync_sales reads the cursor left by an earlier run and hands it to delta;
 * without a usable cursor, on request, or when the feed asks for a resync, it runs full instead.
 * Both paths write rows first and the cursor last, so the next delta starts from a point whose
 * rows were stored. Errors come back as values and end the run at the step that failed.
 */
#include "tavo_engine/sales_sync.hpp"

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "page_reader.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/parse_unsigned.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_engine::sales {

namespace json = tavo_base::json;

// The record is built once, on the first call. The pointer is never read; its type alone selects
// this overload.
const json::Kind& tavo_json_kind(const SalesReport*) {
  static const json::Record<SalesReport> kind{"SalesReport",
                                              json::field("mode", &SalesReport::mode),
                                              json::field("orders", &SalesReport::orders),
                                              json::field("customers", &SalesReport::customers),
                                              json::field("changed", &SalesReport::changed),
                                              json::field("cachedAt", &SalesReport::cached_at)};
  return kind;
}

namespace {

using tavo_store::sales::SalesStore;

inline constexpr std::size_t kByIdChunk = 500;

void report(const ProgressCallback& progress, std::uint64_t done, std::uint64_t total) {
  // The total was counted before the copy and may be too low by the end: with 100 announced and
  // 120 done, this reports 120 of 120.
  if (progress) progress(Progress{SyncMode::Full, done, std::max(total, done)});
}

template <class T>
std::vector<std::uint64_t> ids_of(const std::vector<T>& rows) {
  std::vector<std::uint64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

// The chunk's ids the shop did not send back: gone from the shop.
std::vector<std::uint64_t> removed(std::span<const std::uint64_t> chunk, std::vector<std::uint64_t> returned) {
  // The rows may come back in any order, and binary_search needs them sorted. For chunk 3, 5, 9
  // and returned 9, 3 the result is 5.
  std::sort(returned.begin(), returned.end());
  std::vector<std::uint64_t> out;
  for (const auto id : chunk) {
    if (!std::binary_search(returned.begin(), returned.end(), id)) out.push_back(id);
  }
  return out;
}

// Reads every page of a keyset-paged resource from the start, a page or two
// ahead, handing each page to `store`. A page saying hasMore without a next
// id ends the read with its rows; a next id that does not move forward is
// refused.
template <class Page, class Store>
SyncResult<void> read_pages(std::string_view resource, std::string_view reading, typename PageReader<Page>::Fetch fetch,
                            Store store) {
  // The fetch runs on the reader's thread. Leaving this function by any return joins that thread,
  // so what the fetch captured by reference only has to outlive this call.
  PageReader<Page> pages(resource, reading, std::move(fetch), kPagesReadAhead);
  for (;;) {
    auto next = pages.next();
    if (!next) return std::unexpected(std::move(next.error()));
    const std::optional<Page>& page = *next;
    // An empty optional is the normal end of the pages; a failure was already returned above.
    if (!page) return {};
    if (auto stored = store(*page); !stored) return stored;
  }
}

// Fetches and writes one chunk at a time, so chunks written before a failure stay written. An
// empty set makes no request.
template <class Fetch, class Write>
SyncResult<void> refresh_in_chunks(const std::set<std::uint64_t>& ids, Fetch fetch, Write write) {
  // The span needs contiguous memory, which a set does not have. The copy also fixes the ids up
  // front: any added to the set during the loop are not visited.
  const std::vector<std::uint64_t> all(ids.begin(), ids.end());
  // 1200 ids make three requests, of 500, 500 and 200.
  for (std::size_t first = 0; first < all.size(); first += kByIdChunk) {
    const std::span<const std::uint64_t> chunk(all.data() + first, std::min(kByIdChunk, all.size() - first));
    auto rows = fetch(chunk);
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (auto written = write(chunk, *rows); !written) return written;
  }
  return {};
}

}  // namespace

// Both a missing cursor and one that does not parse give nothing, which sends sync_sales to a full
// copy.
std::optional<std::uint64_t> stored_cursor(const std::optional<std::string>& text) {
  return text ? tavo_base::parse_unsigned(*text) : std::nullopt;
}

SyncResult<std::uint64_t> full(tavo_connector::ShopConnector& shop, SalesCache& cache,
                               const ProgressCallback& progress) {
  auto meta = shop.meta();
  if (!meta) return std::unexpected(std::move(meta.error()));
  const auto count = [&](const char* key) {
    // A count the shop does not give is taken as zero; it only affects the progress total.
    const auto found = meta->counts.find(key);
    return found == meta->counts.end() ? std::uint64_t{0} : found->second;
  };
  const std::uint64_t total = count("order") + count("customer");
  // Taken before any page: changes made during the copy replay next time.
  const std::uint64_t cursor = meta->change_cursor;

  // Pages only add or update rows, so without this an order gone from the shop would stay in the
  // cache. It comes after meta(), so a shop that does not answer leaves the cache untouched.
  if (auto cleared = cache.with([](SalesStore& store) { return store.clear(); }); !cleared) {
    return std::unexpected(cleared.error());
  }
  std::uint64_t done = 0;

  // States and carriers are stored from the first page only; the flag drops once they are written.
  bool order_lists = true;
  auto orders = read_pages<tavo_connector::OrdersPage>(
      "tavo_orders", "lecture des commandes",
      [&shop](std::uint64_t after) { return shop.orders_page(after, kSalesPageSize, 0); },
      [&](const tavo_connector::OrdersPage& page) -> SyncResult<void> {
        auto written = cache.with([&](SalesStore& store) -> SyncResult<void> {
          if (order_lists) {
            if (auto lists = store.set_lists(page.states, page.carriers, {}); !lists) return lists;
            order_lists = false;
          }
          return store.upsert_orders(page.items);
        });
        if (!written) return written;
        done += page.items.size();
        report(progress, done, total);
        return {};
      });
  if (!orders) return std::unexpected(orders.error());

  bool group_list = true;
  auto customers = read_pages<tavo_connector::CustomersPage>(
      "tavo_customers", "lecture des clients",
      [&shop](std::uint64_t after) { return shop.customers_page(after, kSalesPageSize); },
      [&](const tavo_connector::CustomersPage& page) -> SyncResult<void> {
        auto written = cache.with([&](SalesStore& store) -> SyncResult<void> {
          if (group_list) {
            if (auto lists = store.set_lists({}, {}, page.groups); !lists) return lists;
            group_list = false;
          }
          return store.upsert_customers(page.items);
        });
        if (!written) return written;
        done += page.items.size();
        report(progress, done, total);
        return {};
      });
  if (!customers) return std::unexpected(customers.error());

  // Reached only when both copies are complete; an error above returns before this cursor can be
  // recorded.
  auto stored = cache.with([&](SalesStore& store) { return store.set_state("cursor", std::to_string(cursor)); });
  if (!stored) return std::unexpected(stored.error());
  return done;
}

namespace {

// What the feed names from a cursor on, once its pages are read.
struct FeedScan {
  // Sets, so that an order changed five times in the feed is fetched once.
  std::set<std::uint64_t> orders;
  std::set<std::uint64_t> customers;
  std::uint64_t cursor = 0;
  // When set, the ids gathered so far are not used.
  bool resync = false;
};

SyncResult<FeedScan> read_feed(tavo_connector::ShopConnector& shop, std::uint64_t cursor) {
  FeedScan scan;
  scan.cursor = cursor;
  for (;;) {
    auto page = shop.changes(scan.cursor, kChangesPageSize);
    if (!page) return std::unexpected(std::move(page.error()));
    if (page->resync) {
      scan.resync = true;
      return scan;
    }
    for (const auto& change : page->changes) {
      // Other entities are skipped, yet the cursor still moves past them.
      if (change.entity == "order") scan.orders.insert(change.entity_id);
      if (change.entity == "customer") scan.customers.insert(change.entity_id);
    }
    const std::uint64_t before = scan.cursor;
    // A lower next cursor from the shop cannot move the reading backwards.
    scan.cursor = std::max(scan.cursor, page->next_cursor);
    if (!page->has_more) return scan;
    // Checked after has_more, because a last page may leave the cursor where it was: at 40, a next
    // cursor of 40 ends the scan normally, but is an error if more is announced.
    if (scan.cursor == before) return std::unexpected(paging_stalled("tavo_changes"));
  }
}

}  // namespace

// Returns the number of distinct ids refreshed, or an empty optional when the shop asks for a
// resync; zero means that nothing had changed.
SyncResult<std::optional<std::uint64_t>> delta(tavo_connector::ShopConnector& shop, SalesCache& cache,
                                               std::uint64_t cursor) {
  auto scan = read_feed(shop, cursor);
  if (!scan) return std::unexpected(std::move(scan.error()));
  if (scan->resync) return std::optional<std::uint64_t>{};
  std::set<std::uint64_t>& orders = scan->orders;
  std::set<std::uint64_t>& customers = scan->customers;
  const std::uint64_t running = scan->cursor;

  // Orders go before customers because writing them adds to the customer set, which the second
  // refresh copies when it starts.
  auto refreshed_orders = refresh_in_chunks(
      orders, [&](std::span<const std::uint64_t> chunk) { return shop.orders_by_ids(chunk); },
      [&](std::span<const std::uint64_t> chunk, const std::vector<tavo_connector::OrderRow>& rows) {
        for (const auto& row : rows) {
          // The customer of a changed order is refreshed even if the feed did not name it; id 0 is
          // left out.
          if (row.customer_id != 0) customers.insert(row.customer_id);
        }
        const auto gone = removed(chunk, ids_of(rows));
        return cache.with([&](SalesStore& store) -> SyncResult<void> {
          // Upserts and deletions of a chunk share one cache call.
          if (auto upserted = store.upsert_orders(rows); !upserted) return upserted;
          return store.delete_orders(gone);
        });
      });
  if (!refreshed_orders) return std::unexpected(refreshed_orders.error());

  auto refreshed_customers = refresh_in_chunks(
      customers, [&](std::span<const std::uint64_t> chunk) { return shop.customers_by_ids(chunk); },
      [&](std::span<const std::uint64_t> chunk, const std::vector<tavo_connector::CustomerRow>& rows) {
        const auto gone = removed(chunk, ids_of(rows));
        return cache.with([&](SalesStore& store) -> SyncResult<void> {
          if (auto upserted = store.upsert_customers(rows); !upserted) return upserted;
          return store.delete_customers(gone);
        });
      });
  if (!refreshed_customers) return std::unexpected(refreshed_customers.error());

  // The lists travel with the pages: one row of each is enough to get them.
  auto order_page = shop.orders_page(0, 1, 1);
  if (!order_page) return std::unexpected(std::move(order_page.error()));
  auto customer_page = shop.customers_page(0, 1);
  if (!customer_page) return std::unexpected(std::move(customer_page.error()));
  auto stored = cache.with([&](SalesStore& store) -> SyncResult<void> {
    if (auto lists = store.set_lists(order_page->states, order_page->carriers, customer_page->groups); !lists) {
      return lists;
    }
    // Written after all rows and lists, so a delta that failed earlier is repeated from the old
    // cursor.
    return store.set_state("cursor", std::to_string(running));
  });
  if (!stored) return std::unexpected(stored.error());
  // Includes ids found to be gone and customers added through orders: two changed orders of one
  // customer absent from the feed count as 3.
  return std::optional<std::uint64_t>{orders.size() + customers.size()};
}

SyncResult<SalesReport> sync_sales(tavo_connector::ShopConnector& shop, SalesCache& cache, bool full_requested,
                                   std::string_view synced_at, const ProgressCallback& progress) {
  auto text = cache.with([](SalesStore& store) { return store.state("cursor"); });
  if (!text) return std::unexpected(std::move(text.error()));
  const std::optional<std::uint64_t> cursor = stored_cursor(*text);

  SalesReport out;
  std::optional<std::uint64_t> changed;
  if (!full_requested && cursor) {
    auto incremental = delta(shop, cache, *cursor);
    if (!incremental) return std::unexpected(std::move(incremental.error()));
    // Still empty after a resync answer, in which case the full copy below runs and sets the mode
    // again.
    changed = *incremental;
    out.mode = SyncMode::Delta;
  }
  if (!changed) {
    auto copied = full(shop, cache, progress);
    if (!copied) return std::unexpected(std::move(copied.error()));
    changed = *copied;
    out.mode = SyncMode::Full;
  }
  out.changed = *changed;

  auto counted = cache.with([&](SalesStore& store) -> SyncResult<std::pair<std::uint64_t, std::uint64_t>> {
    // Stamped only after a successful copy or delta.
    if (auto stamped = store.set_state("synced_at", synced_at); !stamped) return std::unexpected(stamped.error());
    return store.counts();
  });
  if (!counted) return std::unexpected(std::move(counted.error()));
  // These are the totals now in the cache, whereas changed counts what this run handled.
  out.orders = counted->first;
  out.customers = counted->second;
  return out;
}

}  // namespace tavo_engine::sales
